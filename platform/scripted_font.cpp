// The scripted user's answers to the font dialog.
#include "platform/interaction.h"

// The lambda holds its own copy of font, so the caller's may change or go before the dialog is
// asked for.
void ScriptedInteraction::chooseFont(const LOGFONT& font) {
    fonts.push_back([font](FontRequest& r) {
        r.font = font;
        return true;
    });
}

void ScriptedInteraction::cancelFont() {
    fonts.push_back([](FontRequest&) { return false; });
}

bool ScriptedInteraction::fontDialog(FontRequest& r) {
    fontsAsked.push_back({r.owner, r.font});
    if (fonts.empty()) {
        ++unscripted;
        return false;
    }
    // Taken off the queue before it runs, so each answer serves one dialog.
    std::function<bool(FontRequest&)> script = std::move(fonts.front());
    fonts.pop_front();
    return script(r);
}
