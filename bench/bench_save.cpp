// The parts of a save beside the writing of the text: the record of backups looked up and
// written as a save does it, and the text's bytes through the line-end writer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/editor_codes.h"
#include "platform/atomic_file.h"
#include "store/backup_record.h"
#include "store/line_end_writer.h"

namespace {

// A folder of its own for the files and the state folder, removed at exit.
struct Folder {
    std::string path;
    Folder() {
        char dir[] = "/tmp/oxe-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        path = dir;
        setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
    }
    ~Folder() {
        std::string command = "rm -rf '" + path + "'";
        if (std::system(command.c_str()) != 0) std::perror("rm");
    }
};

void put(const std::string& file, const std::string& bytes) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        std::abort();
}

// What a save asks of the record and tells it: is the file at the backup name one the editor
// made, then the new backup there (a file of its own each time, as a save's backup is).
void BM_BackupRecordOfASave(benchmark::State& state) {
    Folder dir;
    const std::string file = dir.path + "/text.txt", backup = file + "~";
    put(file, "text");
    put(backup, "old");
    backup_record::remember(backup, file);
    std::string next = dir.path + "/next";
    for (auto _ : state) {
        state.PauseTiming();
        put(next, "old");
        std::rename(next.c_str(), backup.c_str());
        state.ResumeTiming();
        benchmark::DoNotOptimize(backup_record::made(backup, file));
        if (!backup_record::remember(backup, file)) state.SkipWithError("not recorded");
    }
}
BENCHMARK(BM_BackupRecordOfASave);

// 10 MB of CR LF lines of about 75 bytes written as LF (range 0) or as held (1), in pieces of
// 15000 bytes kept where they are, as the chunks of a text; the file is never flushed to the disk.
void BM_LineEndWriter(benchmark::State& state) {
    Folder dir;
    std::string text;
    for (int i = 0; text.size() < 10 * 1000 * 1000; ++i)
        text += std::to_string(i) + " there do zulu common yankee do your yankee november there with\r\n";
    const int line_ends = state.range(0) == 0 ? LINE_ENDS_LF : LINE_ENDS_CRLF;
    const std::string file = dir.path + "/out.txt";
    for (auto _ : state) {
        atomic_file out(file.c_str());
        if (!out.open()) state.SkipWithError("no temporary file");
        line_end_writer w(out, line_ends);
        for (std::size_t at = 0; at < text.size(); at += 15000) {
            std::size_t n = text.size() - at < 15000 ? text.size() - at : 15000;
            w.write_kept(text.data() + at, n);
        }
        if (!w.finish() || !out.flush()) state.SkipWithError("not written");
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineEndWriter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
