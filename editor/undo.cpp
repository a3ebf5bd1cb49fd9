// The editor's own undo: the range a programmatic insertion made (and the text it replaced),
// taken away by u; otherwise u is the control's own one-level undo.
#include <cstring>
#include <string>

#include "editor/editor.h"

void medit::prog_insert(const char* text, int append) {
    if (!text) return;
    int start, end;
    GetSelection(start, end);
    int length = static_cast<int>(std::strlen(text));
    int before = GetTextLen();
    std::string replaced;
    if (end > start) {
        replaced.resize(static_cast<size_t>(end - start) + 1);
        GetSubText(&replaced[0], start, end);
        replaced.resize(static_cast<size_t>(end - start));
    }
    Insert(text);
    // An insertion refused for want of space must not leave a range that u would delete.
    if (GetTextLen() != before - (end - start) + length) {
        if (!append) undo_valid = 0;
        return;
    }
    undo_valid = 1;
    undo_end = start + length;
    if (!append) {
        undo_start = start;
        undo_replaced = replaced;
    }
}

void medit::prog_undo() {
    if (undo_valid == 1) {
        undo_valid = 0;
        DeleteSubText(undo_start, undo_end);
        // A put over a selection gives the selected text back.
        if (!undo_replaced.empty()) {
            SetSelection(undo_start, undo_start);
            Insert(undo_replaced.c_str());
            SetSelection(undo_start, undo_start);
            undo_replaced.clear();
        }
    } else {
        Undo();
    }
}

void medit::clear_undo() {
    EmptyUndoBuffer();
    undo_valid = 0;
}
