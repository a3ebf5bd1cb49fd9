// The edit journal: every change of the text, whatever made it, appended to a file of its own
// before the next input event is handled, so that a crash loses nothing; and the recovery of a
// journal left by a run that ended without saving.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_identity.h"
#include "platform/wintypes.h"
#include "store/journal_format.h"

class medit;
class mchunk;

// When the journal goes to the disk: just after a change once a second has passed since it last
// went (in the pause after a key, before the next one, rather than at a moment of its own that may
// fall into a key's handling), and at the latest a second after the first change it does not yet
// hold. So never more often than once a second, and no change waits longer than a second.
class sync_schedule {
public:
    using clock = std::chrono::steady_clock;
    static constexpr clock::duration kEvery = std::chrono::seconds(1);
    // A sync that a change calls for waits this long: the change's paint is on its way to the
    // screen meanwhile, and a typist's next key is tens of milliseconds away.
    static constexpr clock::duration kAfterChange = std::chrono::milliseconds(3);

    // A change was written at now; true when the flusher must look at the schedule again.
    bool changed(clock::time_point now);
    // The flusher's look at now: true when it must sync now (it then starts a sync, and the
    // schedule is clean until the next change), else false with *next the time to look again
    // unless a change wakes it first (clock::time_point::max() for none).
    bool due(clock::time_point now, clock::time_point* next);
    // A sync other than the flusher's starts at now.
    void synced(clock::time_point now);
    // The journal is gone: nothing is left to sync.
    void forget();

private:
    bool dirty_ = false;
    bool kicked_ = false;  // a change came once a second had passed
    clock::time_point kicked_at_{};
    clock::time_point dirty_since_{};                          // the first change not yet synced
    clock::time_point synced_ = clock::time_point{} - kEvery;  // the last sync's start
};

class edit_journal {
public:
    explicit edit_journal(medit* editor);
    ~edit_journal();  // the journal's file stays: a clean exit calls remove() first
    edit_journal(const edit_journal&) = delete;
    edit_journal& operator=(const edit_journal&) = delete;

    // Compares the text with what was last recorded and appends what changed: one small record
    // for a change within the chunk in view, the changed chunks for a change of the table. Opens
    // the journal at the text's first unsaved change and removes it once nothing is unsaved.
    // Shows no window unless may_show (then the one warning of the run when it cannot write).
    void check(bool may_show = true);

    // A new text is in the editor (loaded from name, or a new one): the old journal goes, and
    // the new text is the starting point. The journal's header gives the editor's loaded_file.
    void text_replaced(const char* name);
    // The same for a recovered text, which gets a journal of its own at once.
    void text_recovered(const char* name);
    // The text is discarded: its journal goes.
    void remove();
    // Chunks [first, first + n) of the table were appended by its measuring: more of the text as
    // loaded, which the records so far named as the rest of the file; no record.
    void loaded_more(int first, int n);
    // A record of the undo history (store/journal_history.h), after the text's records so far.
    void append_history(const std::string& record);
    void append_history(const journal_format::gathered_record& record);
    // A save of the text failed (true) or it was saved (false): the journal of a text whose save
    // failed stays at exit, whatever the user answered.
    void keep_at_exit(bool keep) { keep_at_exit_ = keep; }
    bool kept_at_exit() const { return keep_at_exit_; }
    // While a text is being replaced, checks wait.
    void hold() { ++held_; }
    void release() { --held_; }

    const std::string& file() const { return file_; }  // "" when no journal is open
    long long bytes_written() const { return written_; }
    // The text as the journal last recorded it.
    const journal_text& recorded() const { return rec_; }
    // Writes to the disk now (tests and the end of a run).
    void sync_now();

    // A journal grows up to this many times the bytes it holds of the text (the chunks it does not
    // name) before it is rewritten as one snapshot.
    static constexpr int kCompactFactor = 4;

private:
    journal_text current_text(std::vector<unsigned long long>& ids, std::vector<int>& from, bool& consistent);
    bool fast_path_applies();
    bool names_valid() const;
    bool hold_bytes_of(int chunk);
    bool edit_in_view(std::string& record);
    bool check_table(bool unsaved, bool& any_change);
    bool drop_names();
    journal_header header() const;
    bool open_journal();
    void close_journal(bool remove_file);
    std::string append(const std::string& bytes);  // "", or why it failed
    std::string append(const journal_format::gathered_record& record);
    std::string appended(bool written, size_t size);  // after a write of size bytes
    void compact();
    void fail(const std::string& reason, bool may_show);
    void flusher();
    void note_written();

    medit* ed_;
    journal_text rec_;  // the text as last recorded
    // The table's id of each chunk of rec_; 0 where rec_'s bytes may differ from the table's
    // (the chunk in view while the control holds its edits).
    std::vector<unsigned long long> ids_;
    const void* table_ = nullptr;     // the chunk table behind rec_
    unsigned long long last_id_ = 0;  // its last id then
    file_identity names_file_;        // the file the table's origins are ranges of
    bool names_ = false;              // rec_ may name chunks of names_file_
    long long own_bytes_ = 0;         // rec_'s bytes of the chunks it does not name
    long long history_bytes_ = 0;     // the undo history's records at the last snapshot
    bool was_changed_ = false;        // the text had unsaved changes at the last check
    std::string path_;                // the text's full path, "" for unnamed
    std::string name_;                // the file name the path was taken from
    std::string file_;                // the journal, "" when none is open
    std::string folder_;
    std::string scratch_;  // large records are built here, its memory kept between them
    journal_format::gathered_record table_record_;  // a check's table record, its chunks in rec_
    std::string inserted_;   // the bytes an edit put in, gathered from the pieces of the text
    long long written_ = 0;  // bytes in the journal
    bool broken_ = false;    // writing failed: no journal for this text
    bool keep_at_exit_ = false;
    bool busy_ = false;
    int held_ = 0;
    bool pending_warning_ = false;
    std::string warning_reason_;
    std::string foreign_notice_;  // other users' files found when the folder was made private

    // The flusher writes the journal to the disk as schedule_ says; fd_ is shared with it.
    std::mutex mutex_;
    std::condition_variable wake_;
    int fd_ = -1;
    sync_schedule schedule_;
    bool folder_dirty_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// Recovery when a text is opened: offers the journals of name left by runs that ended, newest
// first (Yes recovers one into the editor, No discards it), and warns of one that another
// running process keeps. Returns 1 when a journal's text was recovered (the file is then not
// loaded), else 0. read_only is set to 1 when the user chooses to open the file read-only.
int offer_recovery(medit* ed, const char* name, int& read_only);
// At a start without a file: offers the journals of unnamed texts of runs that ended.
void offer_unnamed_recovery(medit* ed);
// A journal's bytes replayed on its file name, loaded as the journal's writer loaded it, when
// that file is still as it was then: the named chunks get their exact origins, and their bytes
// with with_bytes; base, when given, gets the loaded table. False (r as it was) when the file
// is not as it was.
bool replay_on_file(medit* ed, const std::string& bytes, const char* name, journal_format::replay_result& r,
                    bool with_bytes, std::unique_ptr<mchunk>* base = nullptr);
// The journals that can be recovered, one line each (file name, time, size), for the command line.
std::string list_recoverable();

// Tests: the warning of the run may show again.
namespace journal_test {
void reset_warning();
}
