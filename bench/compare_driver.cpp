// Drives the whole editor (its main window, in a real window of the display) through the
// paths that the user's keys and clicks take, and times each from the key or click to the
// moment its paint is done (the events it posted handled). The user's answers to prompts come
// from a script, so no dialog's own time is counted.
//
//   compare_driver search FILE PATTERN N       "/" from line 1 to the first hit (in the last chunk)
//   compare_driver replace FILE PAT REPL N     Search & Replace, Begin without confirmation;
//                                              FILE (a scratch copy) is saved after the last run
//   compare_driver undo_replace FILE PAT REPL N  the replace-all, then u timed: its undo
//   compare_driver save FILE N                 File > Save of an unchanged text (after a sync)
//   compare_driver save_typed FILE N           File > Save after one typed character (after a sync)
//   compare_driver save_floor FILE N           each save as "save" does it, then the write floor
//   compare_driver save_typed_floor FILE N     each save as "save_typed" does it, then the floor
//                                              (both print "floor T1 ..." and "floor_write T1 ...")
//   compare_driver journal_replace FILE PAT REPL N   the journal's part of a replace-all: the
//                                              check after it, which writes the changed chunks
//   compare_driver journal_bytes FILE N        N characters typed, a check after each: prints
//                                              "bytes B" (journal bytes a character) and
//                                              "check_us T" (the check's median time) and
//                                              "size B" (the journal file's size at the end)
//
// The write floor of a save: as many bytes as the file saved, written from memory with write()
// into a new file in its folder and flushed to the disk with fsync ("floor"; "floor_write"
// without the fsync), each after a sync of what was waiting to be written; the file is removed
// afterwards, not timed. Taken right after each save, on the same file system with the same
// bytes waiting, so that a busy disk weighs on both alike.
//
// Each prints "ms T1 T2 ..." (one time a sample) and exits 0; a run that did not do what it
// should (no hit in the last chunk, a message box, a save that failed) exits 1 with the reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/app_host.h"
#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "resources/menu_table.h"
#include "search/replace_dialog.h"
#include "store/chunk_table.h"
#include "store/journal.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "compare_driver: %s\n", why.c_str());
    std::exit(1);
}

// A large file measured in the background is measured whole before the driver's keys, which
// reach the editor without the input hook that waits for it (none in an older tree).
template <class E>
auto whole_text(E& ed, int) -> decltype(ed.take_cut(true), void()) {
    ed.take_cut(true);
}
template <class E>
void whole_text(E&, long) {}

// One start of the program on a file, as "oxe FILE" starts it.
class Editor {
public:
    explicit Editor(const std::string& file) : line_(file) {
        app_ = new TMyApp("OXE Editor", nullptr, nullptr, &line_[0], SW_SHOWNORMAL);
        app_->InitInstance();
        win = dynamic_cast<medit_win*>(app_->MainWindow);
        if (!win) fail("no main window");
        ed = win->editor;
        PumpMessages();
        whole_text(*ed, 0);
    }
    ~Editor() {
        delete app_;
        PumpMessages();
    }
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    void typeChar(int ch) {
        SetKeyDown(VK_SHIFT, ch >= 'A' && ch <= 'Z');
        SendMessage(ed->HWindow, WM_CHAR, static_cast<UINT>(ch & 0xFF), MAKELONG(1, 30));
        SetKeyDown(VK_SHIFT, false);
    }
    void type(const std::string& keys) {
        for (unsigned char c : keys) typeChar(c);
    }

    medit_win* win = nullptr;
    medit* ed = nullptr;

private:
    std::string line_;
    TMyApp* app_ = nullptr;
};

double ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Times f(), and the handling of what it posted (the paint among it).
template <typename F>
double timed(F f) {
    Clock::time_point t0 = Clock::now();
    f();
    PumpMessages();
    return ms(t0);
}

void no_boxes(ScriptedInteraction& ui, const char* what) {
    if (ui.boxes.empty()) return;
    fail(std::string(what) + ": a box \"" + ui.boxes[0].title + "\": " + ui.boxes[0].text);
}

// What the driver asks of the editor, from a tree whose editor answers it as a query or (older
// trees, timed by bench/compare --against) holds it as a field or has no such thing.
template <class E>
auto chunk_in_view(const E& ed, int) -> decltype(ed.current_chunk()) {
    return ed.current_chunk();
}
template <class E>
int chunk_in_view(const E& ed, long) {
    return ed.current_chunk;
}
template <class E>
auto chunks_stored_back(const E& ed, int) -> decltype(ed.chunks_changed()) {
    return ed.chunks_changed();
}
template <class E>
int chunks_stored_back(const E& ed, long) {
    return ed.chunks_changed;
}
// The undo history's record of the last change, where the editor keeps one; false where it has
// none (an older tree built with --against).
template <class E>
auto record_history(E& ed, int) -> decltype(ed.history_record(), bool()) {
    ed.history_record();
    return true;
}
template <class E>
bool record_history(E&, long) {
    return false;
}

// The convenience questions off, as the ini file of bench/compare has them (Prompt=0).
template <class E>
auto no_extra_prompts(E& ed, int) -> decltype(ed.config.prompt, void()) {
    ed.config.prompt = 0;
}
template <class E>
void no_extra_prompts(E&, long) {}

// The removals a save leaves to a thread of its own, done (where the editor has them).
template <class A>
auto settle_removals(int) -> decltype(A::settle(), void()) {
    A::settle();
}
template <class A>
void settle_removals(long) {}

void print(const std::vector<double>& times, const char* what = "ms") {
    std::printf("%s", what);
    for (double t : times) std::printf(" %.3f", t);
    std::printf("\n");
}

// The floor beside a save of file: its size from bytes, into a new file in its folder.
double write_floor(const std::string& file, const std::vector<char>& bytes, std::size_t size,
                   bool with_fsync) {
    const std::string out = file + ".floor";
    unlink(out.c_str());
    sync();  // what other programs left unwritten goes first, or the fsync writes it too
    const Clock::time_point t0 = Clock::now();
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write " + out);
    for (std::size_t put = 0; put < size;) {
        const ssize_t n = write(fd, bytes.data() + put, size - put);
        if (n <= 0) fail("short write to " + out);
        put += static_cast<std::size_t>(n);
    }
    if (with_fsync && fsync(fd) != 0) fail("fsync of " + out);
    if (close(fd) != 0) fail("close of " + out);
    const double t = ms(t0);
    unlink(out.c_str());
    return t;
}

int search(ScriptedInteraction& ui, const std::string& file, const std::string& pattern, int n) {
    Editor e(file);
    if (!e.ed->chunks || e.ed->chunks->count < 2) fail("the file is not held in chunks");
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        ui.input("1");
        e.type(":1");
        PumpMessages();
        if (chunk_in_view(*e.ed, 0) != 0) fail("the go-to-line did not reach chunk 0");
        ui.input(pattern);
        times.push_back(timed([&] { e.typeChar('/'); }));
        if (chunk_in_view(*e.ed, 0) != e.ed->chunks->count - 1)
            fail("the search did not reach the last chunk");
        no_boxes(ui, "search");
    }
    print(times);
    return 0;
}

// The Search & Replace dialog opened and filled in for a replace-all from the caret, without
// confirmation, its Begin button focused.
HWND replace_dialog(Editor& e, const std::string& pattern, const std::string& replacement) {
    ChooseMenuItem(e.win->HWindow, CM_SCH_REPLACE);
    PumpMessages();
    SRDialog* sr = e.win->sr_dialog;
    if (!sr) fail("no Search & Replace dialog");
    HWND d = sr->HWindow;
    SetDlgItemText(d, ID_SR_SEARCH, pattern.c_str());
    SetDlgItemText(d, ID_SR_REPLACE, replacement.c_str());
    CheckDlgButton(d, ID_SR_START, 0);
    CheckDlgButton(d, ID_SR_CONFIRM, 0);
    SetFocus(GetDlgItem(d, ID_SR_BEGIN));
    return d;
}

int replace(ScriptedInteraction& ui, const std::string& file, const std::string& pattern,
            const std::string& replacement, int n) {
    // Each run starts from the file as it is on disk; only the last is saved.
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        Editor e(file);
        no_extra_prompts(*e.ed, 0);
        HWND d = replace_dialog(e, pattern, replacement);
        PumpMessages();  // the fields' own paints belong to their typing, not to the run
        times.push_back(timed([&] { ClickDlgButton(d, ID_SR_BEGIN); }));
        char status[128];
        GetDlgItemText(d, ID_SR_STATUS, status, sizeof status);
        if (std::string(status) != "Done") fail(std::string("replace ended with \"") + status + "\"");
        no_boxes(ui, "replace");
        ClickDlgButton(d, ID_SR_CANCEL);
        PumpMessages();
        if (i == n - 1) {
            ChooseMenuItem(e.win->HWindow, CM_SAVE);
            PumpMessages();
            no_boxes(ui, "saving the replaced text");
        }
    }
    print(times);
    return 0;
}

// The replace-all as above (not timed), the history's record after it as the main window makes
// it after the click (not timed), then u timed: the undo of the whole replacement.
int undo_replace(ScriptedInteraction& ui, const std::string& file, const std::string& pattern,
                 const std::string& replacement, int n) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        Editor e(file);
        no_extra_prompts(*e.ed, 0);
        const std::string loaded = e.ed->chunks ? std::to_string(e.ed->chunks->count) : "";
        HWND d = replace_dialog(e, pattern, replacement);
        PumpMessages();
        ClickDlgButton(d, ID_SR_BEGIN);
        no_boxes(ui, "replace");
        ClickDlgButton(d, ID_SR_CANCEL);
        PumpMessages();
        if (!record_history(*e.ed, 0)) break;  // no history: no figure
        SetFocus(e.ed->HWindow);
        PumpMessages();
        times.push_back(timed([&] { e.typeChar('u'); }));
        no_boxes(ui, "undo");
        if (e.ed->IsModified() || chunks_stored_back(*e.ed, 0))
            fail("the undo did not give back the text as loaded");
        if ((e.ed->chunks ? std::to_string(e.ed->chunks->count) : "") != loaded)
            fail("the undo did not give back the chunks as loaded");
    }
    print(times);
    return 0;
}

int journal_replace(ScriptedInteraction& ui, const std::string& file, const std::string& pattern,
                    const std::string& replacement, int n) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) {
        Editor e(file);
        edit_journal* j = e.ed->journal;
        if (!j) fail("no journal (OXE_JOURNAL=0?)");
        // A change first, so that the journal is open and holds the whole text.
        e.type("ix\x1b");
        j->check();
        if (j->file().empty()) fail("no journal was opened");
        HWND d = replace_dialog(e, pattern, replacement);
        // The replacement alone, then what the journal adds to it.
        j->hold();
        ClickDlgButton(d, ID_SR_BEGIN);
        PumpMessages();
        j->release();
        long long before = j->bytes_written();
        Clock::time_point t0 = Clock::now();
        j->check();
        times.push_back(ms(t0));
        if (j->bytes_written() <= before) fail("the replace-all wrote nothing to the journal");
        no_boxes(ui, "replace");
        ClickDlgButton(d, ID_SR_CANCEL);
        PumpMessages();
    }
    print(times);
    return 0;
}

int journal_bytes(ScriptedInteraction& ui, const std::string& file, int n) {
    if (n < 1) fail("journal_bytes needs at least one character");
    Editor e(file);
    edit_journal* j = e.ed->journal;
    if (!j) fail("no journal (OXE_JOURNAL=0?)");
    e.type("i");
    e.typeChar('x');
    j->check();
    long long before = j->bytes_written();
    std::vector<double> times, checks;
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>('a' + i % 26);
        double check_ms = 0;
        times.push_back(timed([&] {
            e.typeChar(c);
            const Clock::time_point t0 = Clock::now();
            j->check();
            check_ms = ms(t0);
        }));
        checks.push_back(check_ms);
    }
    no_boxes(ui, "typing");
    print(times);
    std::printf("bytes %.2f\n", static_cast<double>(j->bytes_written() - before) / n);
    std::sort(checks.begin(), checks.end());
    std::printf("check_us %.2f\n", checks[checks.size() / 2] * 1000);
    struct stat st;
    if (stat(j->file().c_str(), &st) != 0) fail("no journal file after typing");
    std::printf("size %lld\n", static_cast<long long>(st.st_size));
    return 0;
}

int save(ScriptedInteraction& ui, const std::string& file, int n, bool typed, bool floor) {
    Editor e(file);
    std::vector<double> times, floors, floors_write;
    struct stat st;
    if (stat(file.c_str(), &st) != 0) fail("cannot stat " + file);
    const long long size = st.st_size;
    // The floor's bytes: the file's, and room for the typed characters.
    std::vector<char> bytes;
    if (floor) {
        bytes.assign(static_cast<std::size_t>(size + n), 'x');
        std::ifstream in(file, std::ios::binary);
        if (!in.read(bytes.data(), size)) fail("cannot read " + file);
        // Once untimed: the first write of a run into a new file is slower here, and would favour
        // the save.
        write_floor(file, bytes, static_cast<std::size_t>(size), true);
    }
    for (int i = 0; i < n; ++i) {
        if (typed) {
            e.type("ix\x1b");
            PumpMessages();
        }
        settle_removals<atomic_file>(0);
        sync();  // as the floor: nothing of other programs' writes in the save's fsync
        times.push_back(timed([&] { ChooseMenuItem(e.win->HWindow, CM_SAVE); }));
        no_boxes(ui, "save");
        if (stat(file.c_str(), &st) != 0 || st.st_size != size + (typed ? i + 1 : 0))
            fail(typed ? "the save did not write the typed character" : "the save changed the size");
        if (floor) {
            settle_removals<atomic_file>(0);
            const std::size_t saved = static_cast<std::size_t>(st.st_size);
            floors.push_back(write_floor(file, bytes, saved, true));
            floors_write.push_back(write_floor(file, bytes, saved, false));
        }
    }
    print(times);
    if (floor) {
        print(floors, "floor");
        print(floors_write, "floor_write");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    // Settings of their own, from an empty initialization file (no message about a missing one).
    std::string templ = (std::filesystem::temp_directory_path() / "oxe-compare-XXXXXX").string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    char* dir = mkdtemp(name.data());
    if (!dir) fail("no temporary folder");
    std::string cfg = std::string(dir) + "/oxe";
    if (mkdir(cfg.c_str(), 0700) != 0) fail("no settings folder");
    std::ofstream(cfg + "/oxe.ini").flush();
    setenv("XDG_CONFIG_HOME", dir, 1);
    setenv("XDG_STATE_HOME", dir, 1);  // the journals too

    PlatformHost host(argc, argv);
    ScriptedInteraction ui;
    RegisterResources();
    int r = 2;
    if (a.size() == 4 && a[0] == "search")
        r = search(ui, a[1], a[2], std::atoi(a[3].c_str()));
    else if (a.size() == 5 && a[0] == "replace")
        r = replace(ui, a[1], a[2], a[3], std::atoi(a[4].c_str()));
    else if (a.size() == 3 && (a[0] == "save" || a[0] == "save_floor"))
        r = save(ui, a[1], std::atoi(a[2].c_str()), false, a[0] == "save_floor");
    else if (a.size() == 3 && (a[0] == "save_typed" || a[0] == "save_typed_floor"))
        r = save(ui, a[1], std::atoi(a[2].c_str()), true, a[0] == "save_typed_floor");
    else if (a.size() == 5 && a[0] == "undo_replace")
        r = undo_replace(ui, a[1], a[2], a[3], std::atoi(a[4].c_str()));
    else if (a.size() == 5 && a[0] == "journal_replace")
        r = journal_replace(ui, a[1], a[2], a[3], std::atoi(a[4].c_str()));
    else if (a.size() == 3 && a[0] == "journal_bytes")
        r = journal_bytes(ui, a[1], std::atoi(a[2].c_str()));
    else
        std::fprintf(stderr, "usage: see the head of %s\n", __FILE__);
    std::error_code gone;
    std::filesystem::remove_all(dir, gone);
    if (gone) std::fprintf(stderr, "compare_driver: could not remove %s\n", dir);
    return r;
}
