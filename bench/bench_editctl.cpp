// Speed of the edit control model: loading a chunk, a keystroke, and the repaint queries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/edit_messages.h"
#include "platform/edit_control.h"
#include "platform/key_state.h"

namespace {

// Text of about `bytes` bytes in lines of 60 to 100 bytes ending in CR LF.
std::string makeText(int bytes) {
    std::string s;
    int line = 0;
    while (static_cast<int>(s.size()) < bytes) {
        int len = 60 + (line * 37) % 41;
        for (int i = 0; i < len; ++i) s += static_cast<char>(i % 7 == 6 ? ' ' : 'a' + (line + i) % 26);
        s += "\r\n";
        ++line;
    }
    s.resize(bytes);
    return s;
}

// Stands for the view: takes each repaint range as it comes.
struct Sink : EditControlOwner {
    long ranges = 0;
    void editChanged(int first, int last) override {
        ranges += first + last;
        benchmark::DoNotOptimize(ranges);
    }
};

const std::string& chunk() {
    static const std::string s = makeText(15000);  // about 190 lines
    return s;
}

void BM_SetTextChunk(benchmark::State& state) {
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    for (auto _ : state) {
        e.SetText(chunk().c_str());
        benchmark::DoNotOptimize(e.GetNumLines());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk().size()));
    state.counters["lines"] = e.GetNumLines();
}
BENCHMARK(BM_SetTextChunk);

// As a chunk is loaded: empty the control, freeze drawing, insert, scroll, caret to the top.
void BM_InsertChunkIntoEmpty(benchmark::State& state) {
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    for (auto _ : state) {
        e.SetText("");
        e.SetRedraw(false);
        e.Insert(chunk().c_str());
        e.Scroll(0, e.GetNumLines());
        e.SetRedraw(true);
        e.SetSelection(0, 0);
        e.ClearModify();
        benchmark::DoNotOptimize(e.GetNumLines());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk().size()));
}
BENCHMARK(BM_InsertChunkIntoEmpty);

// One typed character in the middle of a 30000-byte text. The line grows by up to
// state.range(0) bytes before the text is set again.
void BM_TypeCharInMiddle(benchmark::State& state) {
    const std::string text = makeText(30000);
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    e.SetViewSize(640, 640);
    e.SetText(text.c_str());
    int mid = e.GetLineIndex(e.GetNumLines() / 2) + 10;
    e.SetSelection(mid, mid);
    int typed = 0;
    for (auto _ : state) {
        if (typed == state.range(0)) {
            state.PauseTiming();
            e.SetText(text.c_str());
            e.SetSelection(mid, mid);
            typed = 0;
            state.ResumeTiming();
        }
        send(e, WM_CHAR, 'x', 0x002D0001);
        ++typed;
    }
}
BENCHMARK(BM_TypeCharInMiddle)->Arg(100)->Arg(2000);

// A typed Return (a new line) in the middle of the same text.
void BM_TypeReturnInMiddle(benchmark::State& state) {
    const std::string text = makeText(30000);
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    e.SetText(text.c_str());
    int mid = e.GetLineIndex(e.GetNumLines() / 2) + 10;
    e.SetSelection(mid, mid);
    int typed = 0;
    for (auto _ : state) {
        if (typed == 1000) {
            state.PauseTiming();
            e.SetText(text.c_str());
            e.SetSelection(mid, mid);
            typed = 0;
            state.ResumeTiming();
        }
        send(e, WM_CHAR, 13, 0x001C0001);
        ++typed;
    }
}
BENCHMARK(BM_TypeReturnInMiddle);

// Left and Right keystrokes, alternately, in the middle of the text.
void BM_LeftRightKey(benchmark::State& state) {
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    e.SetText(makeText(30000).c_str());
    int mid = e.GetLineIndex(e.GetNumLines() / 2) + 10;
    e.SetSelection(mid, mid);
    bool left = true;
    for (auto _ : state) {
        send(e, WM_KEYDOWN, left ? VK_LEFT : VK_RIGHT, left ? 0x014B0001 : 0x014D0001);
        left = !left;
    }
    benchmark::DoNotOptimize(e.GetCaret());
}
BENCHMARK(BM_LeftRightKey);

// Shift+Right, extending the selection byte by byte.
void BM_ShiftRightKey(benchmark::State& state) {
    EditControl e;
    Sink sink;
    e.SetView(&sink);
    e.SetText(makeText(30000).c_str());
    SetKeyDown(VK_SHIFT, true);
    for (auto _ : state) {
        if (e.GetCaret() >= e.GetTextLength()) e.SetSelection(0, 0);
        send(e, WM_KEYDOWN, VK_RIGHT, 0x014D0001);
    }
    SetKeyDown(VK_SHIFT, false);
}
BENCHMARK(BM_ShiftRightKey);

// The view's query after a keystroke: the rectangle of the changed line and that line's bytes.
void BM_RepaintRangeQuery(benchmark::State& state) {
    EditControl e;
    e.SetViewSize(640, 640);
    e.SetText(makeText(30000).c_str());
    e.Scroll(0, 150);
    const int line = 160;
    std::vector<char> buf(EditControl::kMaxText + 1);
    for (auto _ : state) {
        RECT r = e.LinesRect(line, line);
        int first, last;
        e.GetVisibleRange(first, last);
        int top = e.GetFirstVisibleLine() + r.top / e.GetLineHeight();
        int bottom = e.GetFirstVisibleLine() + (r.bottom - 1) / e.GetLineHeight();
        int bytes = 0;
        for (int l = std::max(first, top); l <= std::min(last, bottom); ++l)
            bytes += e.GetLine(l, buf.data(), static_cast<int>(buf.size()));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_RepaintRangeQuery);

// A full repaint's query: the bytes of every visible line (40 lines).
void BM_VisibleLinesQuery(benchmark::State& state) {
    EditControl e;
    e.SetViewSize(640, 640);
    e.SetText(makeText(30000).c_str());
    e.Scroll(0, 150);
    std::vector<char> buf(EditControl::kMaxText + 1);
    for (auto _ : state) {
        int first, last, bytes = 0;
        e.GetVisibleRange(first, last);
        for (int l = first; l <= last; ++l) bytes += e.GetLine(l, buf.data(), static_cast<int>(buf.size()));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_VisibleLinesQuery);

// Locking the text for a scan right after an edit in the middle (the gap is closed).
void BM_LockAfterEdit(benchmark::State& state) {
    EditControl e;
    e.SetText(makeText(30000).c_str());
    int mid = e.GetLineIndex(e.GetNumLines() / 2);
    bool add = true;
    for (auto _ : state) {
        e.SetSelection(mid, add ? mid : mid + 1);
        e.Insert(add ? "x" : "");
        add = !add;
        char* p = LocalLock(e.GetHandle());
        benchmark::DoNotOptimize(p[mid]);
        LocalUnlock(e.GetHandle());
    }
}
BENCHMARK(BM_LockAfterEdit);

void BM_SearchWholeText(benchmark::State& state) {
    EditControl e;
    e.SetText((makeText(30000) + "needle").c_str());
    for (auto _ : state) benchmark::DoNotOptimize(e.Search(0, "NEEDLE", 0));
}
BENCHMARK(BM_SearchWholeText);

}  // namespace

BENCHMARK_MAIN();
