// Start-up reads of the initialization file: about forty keys, each read from the file afresh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/private_profile.h"

namespace {

// Removes the file and its directory at exit.
struct Cleanup {
    // An empty name means there is nothing to remove yet.
    std::string file, dir;
    ~Cleanup() {
        // The file has to go first, since rmdir removes only an empty directory.
        if (!file.empty()) std::remove(file.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

std::string makeIni(Cleanup& cleanup) {
    // mkdtemp overwrites the X's with the name it picked, so this must be a writable array and not
    // a pointer to a literal.
    char dir[] = "/tmp/oxe-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::string path = std::string(dir) + "/oxe.ini";
    cleanup.dir = dir;
    cleanup.file = path;
    const char* settings[] = {"Tab",         "Save_settings",     "Autoindent",   "Prompt",
                              "Expand_tabs", "Print_margin",      "Print_header", "Print_footer",
                              "Print_small", "Print_height_small"};
    for (const char* k : settings) WritePrivateProfileString("Settings", k, "1", path.c_str());
    WritePrivateProfileString("Settings", "Working_dir", "EMPTY", path.c_str());
    WritePrivateProfileString("Colors", "Background", "000000", path.c_str());
    WritePrivateProfileString("Colors", "Foreground", "ffff00", path.c_str());
    for (const char* k : {"Left", "Top", "Right", "Bottom"})
        WritePrivateProfileString("SizeAndShape", k, "50", path.c_str());
    for (int i = 0; i < 14; ++i)
        WritePrivateProfileString("FontCodes", ("lf" + std::to_string(i)).c_str(), "0", path.c_str());
    for (int i = 0; i < 7; ++i)
        WritePrivateProfileString("Key Codes", ("Key " + std::to_string(i)).c_str(), "917505", path.c_str());
    WritePrivateProfileString("Stored Menus", "Menu Count", "4", path.c_str());
    for (int i = 0; i < 4; ++i)
        WritePrivateProfileString("Stored Menus", ("Menu_" + std::to_string(i)).c_str(),
                                  "/home/user/projects/some/longer/path/file.txt", path.c_str());
    return path;
}

void BM_StartupReads(benchmark::State& state) {
    // Both are static because the library may call this function several times; the file is then
    // built once, before the timed loop. cleanup has to come first, as makeIni fills it in.
    static Cleanup cleanup;
    static const std::string path = makeIni(cleanup);
    char buf[256];
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += static_cast<int>(GetPrivateProfileInt("Settings", "Print_small", 0, path.c_str()));
        // One pass makes 10 + 14 + 12 + 7 = 43 reads. lf13, Menu_3 and Key 6 are the last keys
        // that makeIni writes to their sections.
        for (int i = 0; i < 14; ++i)
            sum += static_cast<int>(GetPrivateProfileInt("FontCodes", "lf13", 0, path.c_str()));
        for (int i = 0; i < 12; ++i)
            sum += GetPrivateProfileString("Stored Menus", "Menu_3", "", buf, sizeof buf, path.c_str());
        // The key was written as "Key 6" and is asked for here in another case; "DEFAULT" is the
        // fallback for a key that is not found.
        for (int i = 0; i < 7; ++i)
            sum += GetPrivateProfileString("Key Codes", "key 6", "DEFAULT", buf, 32, path.c_str());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StartupReads);

void BM_Write(benchmark::State& state) {
    // This pair is separate from the one in BM_StartupReads, so the writes go to a file in a
    // directory of their own.
    static Cleanup cleanup;
    static const std::string path = makeIni(cleanup);
    int n = 0;
    for (auto _ : state) {
        // The number goes up with each pass, so a write never repeats the value of the pass before
        // it.
        std::string v = std::to_string(n++);
        benchmark::DoNotOptimize(WritePrivateProfileString("Settings", "Tab", v.c_str(), path.c_str()));
    }
}
BENCHMARK(BM_Write);

}  // namespace

BENCHMARK_MAIN();
