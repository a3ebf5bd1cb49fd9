// The undo history's cost: the heap it takes after 10,000 typed keys in a small text, each key a
// step of its own (r and a character, the worst case: one step a key) or typed in INSERT stays
// of ten keys; and the time a record of one typed key takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "editor/undo_history.h"

namespace {

UndoText small_text() {
    UndoText t;
    std::string s;
    for (int i = 0; i < 100; ++i) s += "a line of a small text, number " + std::to_string(i) + "\r\n";
    t.chunks.push_back(s);
    return t;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

// keys_per_step keys typed in the middle of the text make one step.
void history_after_keys(benchmark::State& state, int keys_per_step) {
    const int keys = 10000;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto* h = new undo_history;
        UndoText t = small_text();
        h->reset(t, true);
        std::string s = *t.chunks[0].bytes;
        size_t at = s.size() / 2;
        for (int k = 0; k < keys; ++k) {
            s.insert(at++, 1, static_cast<char>('a' + k % 26));
            if ((k + 1) % keys_per_step == 0) h->record_chunk(0, s.data(), s.size(), "", 0);
        }
        const size_t after = heap_in_use();
        state.counters["steps"] = static_cast<double>(h->size());
        state.counters["held_bytes"] = static_cast<double>(h->memory());
        // The heap the history takes, its copy of the text (as big as the text) included.
        state.counters["heap_KB"] = static_cast<double>(after - before) / 1024.0;
        state.counters["text_KB"] = static_cast<double>(s.size()) / 1024.0;
        delete h;
    }
}

void BM_TenThousandKeysOneStepEach(benchmark::State& state) { history_after_keys(state, 1); }
BENCHMARK(BM_TenThousandKeysOneStepEach)->Iterations(1);

void BM_TenThousandKeysInStaysOfTen(benchmark::State& state) { history_after_keys(state, 10); }
BENCHMARK(BM_TenThousandKeysInStaysOfTen)->Iterations(1);

// One typed key recorded in a full chunk of 15000 bytes.
void BM_RecordOneKeyInAChunk(benchmark::State& state) {
    undo_history h;
    UndoText t;
    t.chunks.push_back(std::string(15000, 'x'));
    h.reset(t, true);
    std::string s = *t.chunks[0].bytes;
    size_t at = 7500;
    for (auto _ : state) {
        s.insert(at++, 1, 'y');
        h.record_chunk(0, s.data(), s.size(), "", 0);
    }
}
BENCHMARK(BM_RecordOneKeyInAChunk);

}  // namespace

BENCHMARK_MAIN();
