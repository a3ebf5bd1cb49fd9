// The byte search under the searches and replacements, over 1.3 MB of text: a rare pattern (the
// far search), a common one counted everywhere (the replace-all's scans), case folded or not.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "search/byte_search.h"

namespace {

// Builds one text on first use and shares it among the benchmarks, which time ByteSearch finding
// one late hit, stepping from hit to hit, and collecting hits in a single call. Each finder is
// made before its timed loop, so its construction is not counted. The argument 0 or 1 becomes the
// finder's second constructor parameter.
const std::string& text() {
    static const std::string t = [] {
        const char* words[] = {"alpha", "bravo", "delta", "echo",  "foxtrot", "golf",  "hotel", "india",
                               "the",   "of",    "and",   "which", "common",  "there", "can",   "each"};
        // The fixed seed gives the same text on every run, which keeps timings comparable.
        std::mt19937 rng(11);
        std::string s;
        while (s.size() < 1300000) {
            s += words[rng() % 16];
            s += rng() % 10 == 0 ? "\r\n" : " ";
        }
        // No word in the table has a z or a q, so this ending occurs once, at the very end.
        s += "zqxjunique";
        return s;
    }();
    return t;
}

// The pattern has capitals and the text has none, so an exact-case search finds nothing and a
// folded one hits at the end; both have the whole text to cover.
void BM_FarHit(benchmark::State& state) {
    const ByteSearch finder("ZQXJunique", state.range(0) != 0);
    const std::string& t = text();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
    for (auto _ : state) benchmark::DoNotOptimize(finder.first(p, 0, static_cast<int>(t.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t.size()));
}
BENCHMARK(BM_FarHit)->Arg(0)->Arg(1);

void BM_EveryCommon(benchmark::State& state) {
    const ByteSearch finder("common", state.range(0) != 0);
    const std::string& t = text();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
    const int n = static_cast<int>(t.size());
    for (auto _ : state) {
        int hits = 0;
        // The search resumes just past each hit: one at 100 continues from 106, as "common" has
        // six bytes. A negative result ends the loop.
        for (int i = 0, at; (at = finder.first(p, i, n)) >= 0; i = at + finder.size()) ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_EveryCommon)->Arg(0)->Arg(1);

void BM_AllCommon(benchmark::State& state) {
    const ByteSearch finder("common", state.range(0) != 0);
    const std::string& t = text();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
    const int n = static_cast<int>(t.size());
    std::vector<int> hits;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so later passes can reuse the storage.
        hits.clear();
        finder.all(p, 0, n, hits);
        benchmark::DoNotOptimize(hits.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_AllCommon)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
