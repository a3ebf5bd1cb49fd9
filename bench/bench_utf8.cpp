// A chunk of UTF-8 text against a chunk of ASCII text in the edit control and its view: a typed
// character (alone, and with the repaint of its line), a caret move, and a full repaint of the
// window. Both texts have the same number of
// characters on each line; the UTF-8 one is mostly two-byte letters with some wide characters.
// Run on Qt's offscreen platform: QT_QPA_PLATFORM=offscreen bench/bench_utf8
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <string>

#include "bench/edit_messages.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/key_state.h"

namespace {

// Lines of 60 to 100 characters ending in CR LF, up to about bytes bytes. A word character is an
// ASCII letter, or in the UTF-8 text one of the letters below (every eighth a CJK ideograph).
std::string makeText(int bytes, bool utf8) {
    static const char* const kLetters[] = {"\xc3\xa9", "\xc3\xb6", "\xc3\xa0", "\xc3\xbc",
                                           "\xd0\xb4", "\xce\xbb", "\xc5\x82", "\xe6\xbc\xa2"};
    std::string s;
    int line = 0;
    while (static_cast<int>(s.size()) < bytes) {
        int len = 60 + (line * 37) % 41;
        for (int i = 0; i < len; ++i) {
            if (i % 7 == 6)
                s += ' ';
            else if (utf8)
                s += kLetters[(line + i) % 8];
            else
                s += static_cast<char>('a' + (line + i) % 26);
        }
        s += "\r\n";
        ++line;
    }
    return s;
}

// The control with its view in a fixed-pitch font, 640 x 640 pixels, holding a 15000-byte chunk.
struct Editor {
    explicit Editor(bool utf8) : text(makeText(15000, utf8)), view(&model) {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(14);
        view.setFont(f);
        view.resize(640, 640);
        model.SetUtf8(utf8);
        model.SetText(text.c_str());
        image = QImage(640, 640, QImage::Format_RGB32);
    }
    void paint() {
        QPainter p(&image);
        view.render(&p);
    }
    std::string text;
    EditControl model;
    EditView view;
    QImage image;
};

// A typed character in the middle of the text (é in the UTF-8 text, x in the other); the text
// is set again every 200 characters.
void BM_TypeChar(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    Editor ed(utf8);
    int mid = ed.model.GetLineIndex(ed.model.GetNumLines() / 2) + 20;
    mid = ed.model.CharStartAt(mid);
    ed.model.SetSelection(mid, mid);
    int typed = 0;
    for (auto _ : state) {
        if (typed == 200) {
            state.PauseTiming();
            ed.model.SetText(ed.text.c_str());
            ed.model.SetSelection(mid, mid);
            typed = 0;
            state.ResumeTiming();
        }
        send(ed.model, WM_CHAR, utf8 ? 0xE9 : 'x', 0x002D0001);
        ++typed;
    }
    state.SetLabel(utf8 ? "utf8" : "ascii");
}
BENCHMARK(BM_TypeChar)->Arg(0)->Arg(1);

// A keystroke as the user sees it: the typed character, then the repaint of its line.
void BM_KeystrokeAndLinePaint(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    Editor ed(utf8);
    int line = ed.model.GetNumLines() / 2;
    ed.model.Scroll(0, line - 10);
    int mid = ed.model.CharStartAt(ed.model.GetLineIndex(line) + 20);
    ed.model.SetSelection(mid, mid);
    ed.paint();
    int typed = 0;
    for (auto _ : state) {
        if (typed == 40) {
            state.PauseTiming();
            ed.model.SetText(ed.text.c_str());
            ed.model.Scroll(0, line - 10);
            ed.model.SetSelection(mid, mid);
            typed = 0;
            state.ResumeTiming();
        }
        send(ed.model, WM_CHAR, utf8 ? 0xE9 : 'x', 0x002D0001);
        ++typed;
        RECT r = ed.model.LinesRect(line, line);
        QRect rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        QPainter p(&ed.image);
        ed.view.render(&p, rect.topLeft(), QRegion(rect));
    }
    state.SetLabel(utf8 ? "utf8" : "ascii");
}
BENCHMARK(BM_KeystrokeAndLinePaint)->Arg(0)->Arg(1);

// Right and Left, alternately, in the middle of the text.
void BM_LeftRight(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    Editor ed(utf8);
    int mid = ed.model.CharStartAt(ed.model.GetLineIndex(ed.model.GetNumLines() / 2) + 20);
    ed.model.SetSelection(mid, mid);
    bool left = true;
    for (auto _ : state) {
        send(ed.model, WM_KEYDOWN, left ? VK_LEFT : VK_RIGHT, left ? 0x014B0001 : 0x014D0001);
        left = !left;
    }
    state.SetLabel(utf8 ? "utf8" : "ascii");
}
BENCHMARK(BM_LeftRight)->Arg(0)->Arg(1);

// A full repaint of the window: every visible line, with a selection over part of it.
void BM_PaintWindow(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    Editor ed(utf8);
    int line = ed.model.GetNumLines() / 3;
    ed.model.Scroll(0, line);
    ed.model.SetSelection(ed.model.GetLineIndex(line + 5),
                          ed.model.CharStartAt(ed.model.GetLineIndex(line + 8) + 30));
    ed.paint();  // the glyphs and widths are found once, as on the first paint of a session
    for (auto _ : state) ed.paint();
    int first, last;
    ed.model.GetVisibleRange(first, last);
    state.counters["lines"] = last - first + 1;
    state.SetLabel(utf8 ? "utf8" : "ascii");
}
BENCHMARK(BM_PaintWindow)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
