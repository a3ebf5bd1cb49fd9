// The editor: the edit control extended with the command layer's state and operations.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_codes.h"
#include "editor/undo_history.h"
#include "platform/drawing.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/window.h"
#include "platform/wintypes.h"

class mstring;
class mchunk;
class mmenu;
class edit_journal;
class editor_host;
class WaitCursor;
struct PrintReader;
namespace journal_format {
struct gathered_record;
}

// Indexes into key_codes.
enum { KC_BACKSPACE = 0, KC_RETURN, KC_SPACE, KC_RIGHT, KC_LEFT, KC_HOME, KC_END, KC_COUNT };

// Settings dialog transfer area (90 bytes): the two fields' texts, then one check word per box.
struct SettingsTransfer {
    char tab[3];
    char working_dir[71];
    short autoindent;
    short prompt;
    short save_settings;
    short expand_tabs;
    short print_margin;
    short print_header;
    short print_footer;
    short print_small;
};

// The settings the editor applies, mirrored from and to the initialization file and the Settings
// dialog. Flags are 0 or 1 as the file holds them.
struct EditorSettings {
    int tab_size = 8;
    int mono = 0;  // -m: monochrome colours
    int save_settings = 1;
    int autoindent = 0;
    int prompt = 1;  // "Extra prompts": the questions that are only a convenience
    int expand_tabs = 0;
    int dos_line_ends = 0;     // Line_ends=DOS: CR LF for every text, and the question for every LF file
    int dos_backup_names = 0;  // Backup_name=DOS: the backup of NAME.EXT is NAME.bak, not NAME.EXT~
    int max_chunks = 0;        // "Max_chunks": the most chunks a text is held in; 0 for no limit
    int print_margin = 0;
    int print_header = 0;
    int print_footer = 0;
    int print_small = 0;
    int print_height_small = -144;            // the small print font's height
    int new_text_encoding = NATIVE_ENCODING;  // "Encoding": of a new or pure ASCII text
    int undo_classic = 0;                     // Undo=Classic: u is the control's one-level undo
    int undo_memory_mb = 64;                  // "Undo_memory": what the history may hold, in MB
    char* working_dir = nullptr;              // 71 bytes; "EMPTY" for none
    int use_working_dir = 1;                  // the next file dialog starts in working_dir
    COLORREF bg_color = 0x000000;
    COLORREF fg_color = 0x00FFFF00;
};

// What the keys typed so far in COMMAND mode have begun; reset() clears it.
struct CommandState {
    int count = 0;                // the count typed before a command, 0 for none
    bool pending_change = false;  // c, d or y typed, waiting for its second key (one at a time)
    bool pending_delete = false;
    bool pending_yank = false;
    bool buffer_prefix = false;                 // '"' typed: the next key names a buffer
    int named_buffer = UNNAMED_BUFFER;          // the buffer named for this command
    ReplaceState replace_state = REPLACE_NONE;  // what the next INSERT-mode character overtypes
    MarkPrefix mark_prefix = MARK_NONE;
    bool colon_prefix = false;  // ':' typed: the next key is a colon command
    bool z_pending = false;     // one Z of ZZ typed
    bool space_error = false;   // the out-of-space box was shown for this command

    PendingOperator pending_operator() const {
        return pending_change   ? OPERATOR_CHANGE
               : pending_delete ? OPERATOR_DELETE
               : pending_yank   ? OPERATOR_YANK
                                : OPERATOR_NONE;
    }
};

// The last change, as . replays it: its code (the row of the command table that made it), the
// count and buffer saved with it, and the text typed in the last INSERT stay.
struct LastChange {
    RepeatCode history_code = REPEAT_NONE;
    int last_count = 0;
    int last_named_buffer = UNNAMED_BUFFER;
    mstring* insert_text = nullptr;  // what was typed in the last INSERT stay
    bool record_insert = true;       // false while the editor types characters it must not record
};

// How one move of the view to another chunk (switch_to_chunk) differs from another: what the
// caller says when the edited chunk in view cannot be stored back or the chunk cannot be loaded.
struct ChunkSwitch {
    bool store_first = true;  // the edited chunk in view goes back into the table first; false: it
                              // is dropped (it is being removed), and a failed load leaves it shown
    // Paging and marks count the text as changed before the store is tried, so it stays counted
    // when the store fails (their tests show it); the others once it is stored.
    bool changed_before_store = false;
    const char* store_failed = "Failed to copy local buffer to global storage.";
    const char* title = "Warning";      // of either message
    const char* load_failed = nullptr;  // said when the chunk cannot be loaded; null: nothing
    HWND owner = nullptr;               // the messages' owner; null: the editor, which gets the focus back
    WaitCursor* wait = nullptr;         // the caller's wait cursor, ended before a message
    int (*show)(HWND, const char*, const char*, UINT) = nullptr;  // shows a message; null: MessageBox
};

class medit : public TEdit {
public:
    medit(TWindowsObject* parent, int id, const char* text, int x, int y, int w, int h, unsigned text_len,
          int multiline, TModule* module = nullptr);
    ~medit() override;

    // The editor's methods, grouped by the file that defines them. The virtual ones are the
    // operations the command layer and the menu call on one another.

    // editor/editor.cpp: the key-down responses, the command state and small settings.
    virtual void WMKeyDown(TMessage& msg);
    virtual void WMKeyUp(TMessage& msg);
    virtual void reset(int save);
    virtual int un_hilite();
    virtual void set_tab(int n);
    int native_line_ends() const;  // how a new or converted text is written: the platform's or CR LF
    void send_key(int virtual_key, int key_code_index, bool shift);  // key-down to the control
    void send_char(int ch, int key_code_index);                      // character to the control
    void empty_control();                                            // whole text set to ""
    void focus_control();
    void set_main_caption(const char* caption);  // these four ask the host window
    void indicate_chunk();
    void indicate_mode(int m);
    void indicate_format();  // the encoding and the line-end style in the status row
    // The text's encoding, told to the control, to the platform's strings and to the status row.
    void set_encoding(int text_encoding);

    // editor/interpreter.cpp: every character typed into the edit area, through the command table;
    // . replays the last change through the row that made it.
    virtual void WMChar(TMessage& msg);
    virtual void history();

    // editor/motions.cpp
    virtual void cursor_down(int use_count);
    virtual void cursor_up(int use_count);
    virtual void cursor_right(int use_count);
    virtual void cursor_left(int use_count);
    virtual void beg_line();
    virtual void end_line();
    virtual void end_word(int select, int count_mode);
    virtual void word_right(int select, int count_mode, int line_stop);
    virtual void word_left(int select, int count_mode);
    virtual void click_at(int x, int y);
    virtual int medit_Scroll(int h, int v);
    virtual void WMMouseWheel(TMessage& msg);
    virtual void page_down(int use_count);
    virtual void page_up(int use_count);
    virtual void page_down_2(int use_count);
    virtual void page_up_2(int use_count);
    virtual void goto_line(int line);

    // editor/operators.cpp: the handlers of the operators' rows, put, join, open, replace.
    void begin_operator(PendingOperator op);  // c, d or y: the next key says what it acts on
    void delete_lines();                      // dd
    void delete_word();                       // dw
    void delete_chars();                      // x, d Space
    void delete_to_end();                     // D
    void yank_lines();                        // yy
    void yank_word();                         // yw
    void change_to_end();                     // cc, C
    void change_word();                       // cw
    void begin_change();                      // INSERT mode for the change begun
    virtual void m_put(int before);
    virtual void join();
    virtual void new_line(int above);
    virtual int get_indent(int line, int* blank_count);
    virtual void auto_indent(TMessage& msg);
    virtual void add_space(int n);
    virtual void replace(int overtype);
    virtual void WMRButtonDown(TMessage& msg);
    virtual void WMMButtonDown(TMessage& msg);

    // editor/buffers.cpp
    virtual void cut_to_buffer(int start, int end);
    virtual void copy_to_buffer(int start, int end, int buffer);
    virtual void paste_from_buffer();
    virtual int ClearNamedBuffers();

    // editor/undo.cpp
    virtual void clear_undo();
    virtual void prog_insert(const char* text, int append);
    virtual void prog_undo();

    // store/undo_apply.cpp: the undo history of the whole text (unless Undo=Classic).
    void history_reset();                        // a new text: the history starts on it
    void history_loaded_more(int first, int n);  // chunks appended as loaded (see loaded_more)
    void history_record();                       // what changed since the last record becomes a step
    void history_before_save(const char* name);  // a save is about to replace the file name
    void history_saved();                        // the text as it is now is the saved one
    void history_rested();  // after history_saved: the table's unchanged chunks are the saved file's
    // A recovered text: the history rebuilt from its journal's records (saved_holds: the file on
    // disk is the one the journal rests on), or started anew when they do not lead to it.
    void history_recover(const std::vector<std::string>& records, bool saved_holds);
    std::string history_journal() const;  // the whole history as journal records
    void history_step(bool redo);         // u (false) or Ctrl+R (true): the step undone or redone
    // Before a change that may hold up to `bytes` of removed and inserted text: with Extra prompts
    // on, a change larger than the history's bound is announced as one that cannot be undone
    // (false: the user cancelled it).
    bool history_may_keep(long long bytes);
    // What the last record left to undo or redo (an INSERT stay under way can always be undone).
    bool history_can(bool redo) const {
        if (config.undo_classic) return false;
        if (redo) return undo_log.can_redo();
        return undo_log.can_undo() || insert_mode != MODE_COMMAND;
    }

    // editor/repeat.cpp: the replays . runs.
    virtual void cut_to_buffer_hist(int start, int end, int buffer);
    virtual void paste_from_buffer_hist(int buffer);
    virtual void insert_hist();
    virtual void open_line_hist(int above);
    virtual void m_put_hist(int before);
    virtual void change_hist(int code);
    virtual void replace_hist(int overtype);
    virtual void del_ete_hist(int code);

    // editor/marks.cpp
    virtual void mark(int ch, int mode);
    virtual void del_ete_mark(int i, int buffer);
    virtual void yank_mark(int i, int buffer);

    // store/current_chunk.cpp: the chunk in view, and the chunk table as the other parts read it.
    virtual int load_file_global(char* file_name, int chunk_size, char* display_name);
    virtual int load_chunk(int index);
    // The background measuring ended: its outcome shown (a table cut anew: the journal and the
    // history start on it).
    void cut_finished();
    void restart_records();
    bool waiting_for_cut_ = false;
    // Tells the user, once, that the loaded file was replaced or changed by another program
    // since the table last read from it.
    void report_source_news();
    // A large file's chunks measured in the background since the last call appended; with wait,
    // the measuring is waited for, its progress shown. False when the user cancelled the wait.
    bool take_cut(bool wait);
    // The chunks measured so far appended, showing no window: true when the measuring is over
    // and its end waits for take_cut(true).
    bool poll_cut();
    // The table is still being measured: its count is what is known so far.
    bool cutting() const;
    // What needs the whole table calls this first: the measuring waited for (its progress shown);
    // false when it is not whole (the wait was cancelled): the operation is then not done.
    bool whole_table();
    // A chunk comes after chunk (waiting for the measuring when chunk is the last known one).
    bool chunk_after(int chunk);
    // Chunks [first, first + n) were appended by the measuring: more of the text as loaded, for
    // the journal and the history never a change.
    void loaded_more(int first, int n);
    bool append_cut(int wait_ms);
    DWORD indicated_at_ = 0;  // when loaded_more last showed the count
    // Whether a large file's load leaves the rest of its measuring to the background.
    bool background_cut = false;
    virtual int save_current_chunk();
    virtual int next_chunk();
    virtual int prev_chunk();
    virtual int dialog_chunk();
    // Every move to another chunk: the chunk in view stored back when edited, the other one loaded
    // (on a failure the chunk in view stays), its number shown. True when it is in view.
    bool switch_to_chunk(int index, const ChunkSwitch& how);
    // The edited chunk in view stored back into the table (not edited: nothing to do).
    bool store_chunk_in_view(const ChunkSwitch& how);
    virtual int set_chunk_and_position(int chunk, int pos, int len);
    virtual int set_chunk_and_line(int chunk, int line);
    virtual void top_of_chunk();
    virtual void bottom_of_chunk();
    virtual void garbage_collect();                               // font, brush and chunk table
    bool global_storage() const { return view_.global_storage; }  // the text is in the chunk table
    int current_chunk() const { return view_.current_chunk; }     // the chunk in view, -1 without a table
    bool chunks_changed() const {
        return view_.chunks_changed;
    }  // a chunk in the table differs from the file
    void set_chunks_changed(bool changed) { view_.chunks_changed = changed; }
    // A table the editor takes over (the old one deleted) with chunk current in view, or none
    // (null): the text in the control alone. The control is not touched.
    void use_chunk_table(mchunk* table, int current);
    // Chunks added to the table in front of the one in view: its number moves up by n.
    void chunks_added_before_view(int n) { view_.current_chunk += n; }
    bool is_split() const;                  // held in the table as more than one chunk
    int chunk_count() const;                // chunks in the table, 0 without one
    int chunk_line_count(int index) const;  // the table's line count of a chunk
    int chunk_byte_count(int index) const;  // the table's size of a chunk
    long chunk_line_ends(int index) const;  // the line ends in a chunk's stored text

    // store/split_and_remove.cpp
    virtual int split_chunk();
    virtual int remove_chunk();

    // store/open_file.cpp
    virtual void dialog_open(int open, char* file_name, int read_only_request);
    virtual int do_load(int read_only, int global, char* file_name, char* display_name, int chunk_size,
                        TMessage& read_only_message);
    virtual int save_then_load(char* file_name);
    virtual int do_new();
    virtual int load_file_local(char* file_name, char* display_name);

    // store/save_file.cpp
    virtual int save_as(int no_overwrite_question);
    virtual int dialog_save(int no_overwrite_question);
    virtual int save_file(char* file_name, int no_overwrite_question);
    virtual int save_to_bak(char* file_name);

    // store/working_dir.cpp
    virtual int change_working_dir(char* path, int max_len, HWND focus, int is_file, int mode);

    // store/recent_files.cpp
    int setup_menu_store(HMENU menu, int a, int b, char* c);
    void release_recent_files();

    // search/search.cpp
    virtual void search(int kind);
    virtual int search_shell(int start, char* pattern, int case_sensitive, int direction);
    virtual int search_bak(int start, char* pattern, int case_sensitive);
    virtual int search_global(int chunk, char* pattern, int case_sensitive, int direction, int* found,
                              int start);
    // The first chunk from chunk on that may hold the pattern (a forward search): the unchanged
    // chunks of a file are passed over by a scan of the file's bytes.
    int next_chunk_to_search(int chunk, const char* pattern, int case_sensitive);

    // search/brace_match.cpp
    virtual void match_brace();
    virtual int match_brace_global(int chunk, int kind, int* depth, int* found);

    // settings/settings_dialogs.cpp and settings/key_diagnostics.cpp
    virtual int dialog_settings();
    virtual void dialog_font();
    virtual void dialog_color();
    virtual int dialog_diag();

    // print/print_job.cpp and print/print_reader.cpp: the job, and the reader it drives.
    virtual void PrintText();
    virtual int resetPrintLine(int selection);
    virtual int read_h_buffer(int selection);
    virtual int getNextChar(int selection);
    virtual void putBackChar();
    virtual int hasNextPrintLine(int selection);
    virtual int getNextPrintLine(char* line, int max, int selection);

    // ---- Command state: what the keys typed so far in COMMAND mode have begun; reset() clears it.
    EditorMode insert_mode = MODE_COMMAND;
    CommandState cmd;

    // ---- Repeat: the last change, replayed by . through its row of the command table.
    LastChange last_change;

    // ---- Buffers and marks, by slot 0..35 (name_slot); the clipboard is the unnamed buffer.
    int buffer_chars = BUFFER_LINES;    // the clipboard's flag
    char* named_text[kNameSlots] = {};  // a named buffer's text, or null
    int named_chars[kNameSlots] = {};   // a named buffer's flag
    int mark_pos[kNameSlots];           // the marked line (in its chunk), -1 when unset
    int mark_chunk[kNameSlots];         // the marked line's chunk, -1 in single-buffer mode
    char search_pattern[50] = {};       // the last pattern searched for
    int search_direction = 1;           // n's way: 1 after a forward prompt, -1 after a backward one

    // ---- Vertical motions: the column j and k aim for, and the tick count of the last vertical
    // move (0: none yet).
    int goal_column = 0;
    DWORD last_vertical_move = 0;

    // ---- The text and the chunk in view (global_storage, current_chunk and chunks_changed: see
    // the queries above).
    char file_name[kPathRoom] = {};  // the text's file, "" for a new text
    file_identity loaded_file;       // that file as it was loaded or last saved; none for a new text
    int read_only = 0;
    int line_ends = NATIVE_LINE_ENDS;  // how a save writes the line ends
    int encoding = ENCODING_1252;      // how the bytes are characters
    mchunk* chunks = nullptr;          // the chunk table, null in single-buffer mode
    HANDLE text_handle = nullptr;      // the control's text, for direct reading
    editor_host* host = nullptr;       // the window the editor sits in
    mmenu* menu_store = nullptr;       // the recent-files list
    edit_journal* journal = nullptr;   // the journal of unsaved changes, owned by the main window

    // ---- The window's geometry in lines, measured from the font.
    int line_height = 0;
    int char_width = 0;
    int window_lines = 1;  // lines the window shows
    int page_step = 1;     // Ctrl+F and Ctrl+B: window_lines - 1
    int half_page = 1;     // Ctrl+D and Ctrl+U

    // ---- The settings the editor applies (see EditorSettings), and what it made from them.
    EditorSettings config;
    PrintReader* print_reader = nullptr;  // the running print job's reader, lent for its run
    HFONT font = nullptr;                 // the font the editor made, or null for the system font
    int font_applied = 0;                 // the font dialog's Apply was used
    HBRUSH bg_brush = nullptr;
    COLORREF last_bg_color = 0x111111;  // the colour bg_brush was made for
    // The font dialog's data, kept between uses of the dialog.
    struct FontDialogState {
        LOGFONT l_logfont = {};       // the font handed to the dialog; keeps the last choice
        HFONT trial_font = nullptr;   // the font made by Apply, or null
        HFONT font_holder = nullptr;  // the font made last by the dialog; measured after OK
    } font_dialog;
    LONG key_codes[KC_COUNT];  // learnt key data of the keys the editor sends itself
    union {
        SettingsTransfer settings;
        char bytes[90];
    } settings_xfer{};

    // ---- Undo: the range the last programmatic insertion made, taken away by u, and the text it
    // replaced, put back; undo_valid 0 leaves u to the control's own undo.
    int undo_start = 0;
    int undo_end = 0;
    int undo_valid = 0;
    std::string undo_replaced;
    undo_history undo_log;  // the history of the whole text

private:
    friend class EditorTestAccess;  // the tests' way to set up a state the editor would not make

    // The text's place: in the control alone, or in the chunk table (chunks) with one chunk in view.
    struct ChunkView {
        bool global_storage = false;  // the text is in the chunk table, the control holds a chunk
        int current_chunk = -1;
        bool chunks_changed = false;  // a chunk in the table differs from the file
    } view_;

    // What the last history record saw: while the table, its blocks and the chunk in view stay,
    // only the chunk in view can have changed.
    struct HistoryView {
        bool valid = false;
        const mchunk* table = nullptr;
        int current = -1;
        int count = 0;
        long generation = 0;  // GlobalAllocGeneration: a block made or resized since
        bool same_as(const HistoryView& o) const {
            return valid && o.valid && table == o.table && current == o.current && count == o.count &&
                   generation == o.generation;
        }
    } history_view_;
    // The file whose ranges the history's named chunks are: read only while it is as it was.
    struct HistorySource {
        std::string name;
        file_identity file;
        int kind = 0;  // the table's load_kind (a line_end_kind)
    } history_source_;
    bool apply_history_step(UndoStep& step, bool forward);
    bool history_read(const UndoChunk& c, std::string& out);  // a named chunk's bytes
    bool history_names_hold() const;
    void history_start();  // the reader, the listener and the file the names are of
    void history_started_on_text();
    // A step's journal record, its large byte runs left in the step.
    void history_step_record(const UndoStep& step, journal_format::gathered_record& out) const;
    bool history_step_journals(const UndoStep& step) const;
};

// Maps a buffer or mark name to its slot 0..35, or -1.
int name_slot(int ch);

// A count as the number of times to do something: none typed is once.
inline int repeat_of(int count) { return count > 0 ? count : 1; }
