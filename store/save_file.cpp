// Saving files: the Save dialog with its quit convention, writing the text in either mode,
// and the backup of the previous version.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_host.h"
#include "platform/atomic_file.h"
#include "platform/common_dialogs.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/interaction.h"
#include "store/backup_record.h"
#include "store/chunk_table.h"
#include "store/file_commands.h"
#include "store/journal.h"
#include "store/line_end_writer.h"

namespace {

// Buffers of the Save dialog, kept for the whole run.
char save_path[kPathRoom];
char save_title[kNameRoom];
char save_initial_dir[kPathRoom];

const char kWarningCaps[] = "WARNING";

// True for q, Q, q! and Q! alone; "quit" or "q.txt" is an ordinary name. An empty title fails at
// its first character, so t[1] is not read.
bool is_quit_title(const char* t) {
    return (t[0] == 'q' || t[0] == 'Q') && (t[1] == 0 || (t[1] == '!' && t[2] == 0));
}

void copy_name(char* dest, size_t size, const char* src) { std::snprintf(dest, size, "%s", src); }

// Where the backup of a file goes: the whole name and a '~' (no two files share a backup), or
// with Backup_name=DOS the name with everything from the first '.' of its last component (after
// any leading dots) replaced by ".bak", or ".bak" appended. False when the result does not fit.
bool backup_name(const char* name, bool dos, char* out, size_t size) {
    if (!dos) {
        size_t len = std::strlen(name);
        if (len + 2 > size) return false;
        std::memcpy(out, name, len);
        std::strcpy(out + len, "~");
        return true;
    }
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/'
#ifdef _WIN32
            || *p == '\\' || *p == ':'
#endif
        )
            base = p + 1;
    }
    // Leading dots name a hidden file; they do not start an extension.
    const char* stem = base;
    while (*stem == '.') ++stem;
    const char* dot = std::strchr(stem, '.');
    size_t keep = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (keep + 5 > size) return false;
    std::memcpy(out, name, keep);
    std::strcpy(out + keep, ".bak");
    if (std::strcmp(out, name) == 0) {
        // A file that already has the backup name keeps its old version under name.bak.
        size_t len = std::strlen(name);
        if (len + 5 > size) return false;
        std::memcpy(out, name, len);
        std::strcpy(out + len, ".bak");
    }
    return true;
}

// Whether the old text may go to the backup name: yes when nothing is there (or a folder, which
// the save reports), or an earlier backup of this file that nothing changed since; else the
// user is asked, and No keeps both files and saves without a backup.
bool may_replace_backup(HWND owner, const char* name, const atomic_file& out, const char* backup) {
    struct stat st;
    if (lstat(backup, &st) != 0 || S_ISDIR(st.st_mode) || backup_record::made(backup, out.target()))
        return true;
    std::string text = std::string(backup) + " already exists and is not a backup that OXE Editor made of " +
                       name + ". Replace it with the backup of " + name + "?";
    if (MessageBox(owner, text.c_str(), "Warning", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES)
        return true;
    text = std::string(backup) + " is kept. " + name + " is saved without a backup.";
    MessageBox(owner, text.c_str(), "System Message", MB_OK | MB_ICONINFORMATION);
    return false;
}

// After a save: the backup made is recorded, and an owner that could not be kept is said.
void saved(HWND owner, const char* name, const atomic_file& out, const char* backup) {
    if (backup) backup_record::remember(backup, out.target());
    if (!out.owner_change().empty()) {
        std::string text = std::string(name) + " now belongs to " + out.owner_change() + ".";
        MessageBox(owner, text.c_str(), "System Message", MB_OK | MB_ICONINFORMATION);
    }
}

// A failed save's message, with what failed on its own lines below it.
int save_failed(HWND owner, const char* text, const atomic_file& out, const char* title, UINT style) {
    std::string detail = out.failure();
    std::string all = detail.empty() ? std::string(text) : std::string(text) + "\n\n" + detail;
    return MessageBox(owner, all.c_str(), title, style);
}

}  // namespace

int medit::save_as(int no_overwrite_question) { return dialog_save(no_overwrite_question); }

int medit::dialog_save(int no_overwrite_question) {
    int quit = 0;
    int no_name = file_name[0] == 0 ? 1 : 0;

    OPENFILENAME ofn;
    copy_name(save_path, sizeof save_path, file_name);
    save_title[0] = 0;
    const char* initial_dir = nullptr;
    if (no_name) {
        if (const char* dir = dialog_initial_dir(this)) {
            copy_name(save_initial_dir, sizeof save_initial_dir, dir);
            initial_dir = save_initial_dir;
        }
    }
    ofn.hwndOwner = HWindow;
    ofn.lpstrFilter = l_file_filters;
    ofn.lpstrCustomFilter = nullptr;
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = save_path;
    ofn.nMaxFile = sizeof save_path;
    ofn.lpstrFileTitle = save_title;
    ofn.nMaxFileTitle = sizeof save_title;
    ofn.lpstrInitialDir = initial_dir;
    ofn.lpstrTitle = "Save File";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileName(&ofn)) {
        DWORD error = CommDlgExtendedError();
        if (error != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "GetSaveFileName returned Error # %lu",
                          static_cast<unsigned long>(error));
            MessageBox(HWindow, text, kWarningCaps, MB_ICONSTOP);
        }
        focus_control();
        return 0;
    }

    char path[kPathRoom];
    copy_name(path, sizeof path, save_path);
    if (is_quit_title(save_title)) {
        char text[80];
        if (!no_name) {
            bool as_quit = true;
            if (config.prompt != 0) {
                std::snprintf(text, sizeof text, "Treat '%.9s' as quit, not a filename right?", save_title);
                as_quit = MessageBox(HWindow, text, "System Message", MB_YESNO | MB_ICONQUESTION) == IDYES;
                focus_control();
            }
            if (as_quit) {
                copy_name(path, sizeof path, file_name);
                quit = 1;
                no_overwrite_question = 1;
            }
        } else {
            std::snprintf(text, sizeof text, "File has no name, treat '%.9s' as the name?", save_title);
            if (MessageBox(HWindow, text, "System Message", MB_YESNO | MB_ICONQUESTION) == IDYES) {
                no_overwrite_question = 1;
            } else {
                MessageBox(HWindow, "File has no name, quit aborted", kWarningCaps, MB_OK);
                focus_control();
                return 0;
            }
        }
    }

    // A copy under another name leaves the text's own file unsaved.
    bool was_changed = IsModified() || (global_storage() == 1 && chunks_changed() == 1);
    bool copy = !no_name && std::strcmp(path, file_name) != 0;

    int result = save_file(path, no_overwrite_question);
    if (result && copy && was_changed) {
        if (global_storage() == 1) {
            view_.chunks_changed = 1;
        } else {
            TMessage modified;
            modified.Receiver = HWindow;
            modified.Message = EM_SETMODIFY;
            modified.WParam = TRUE;
            TEdit::DefWndProc(modified);
        }
    }
    if (result && no_name) {
        copy_name(file_name, sizeof file_name, path);
        char caption[kNameRoom];
        copy_name(caption, sizeof caption, save_title);
        caption_case(caption);
        set_main_caption(caption);
        add_recent_file(this, file_name);
    }
    focus_control();
    if (result && quit && host) host->close_main_window();
    return result;
}

int medit::save_file(char* name, int no_overwrite_question) {
    if (!whole_table()) return 0;  // the text is written whole or not at all
    if (!name || !*name || std::strlen(name) >= static_cast<size_t>(kPathRoom)) {
        MessageBox(HWindow, "Sorry, either you haven't supplied a filename\nor it is too long.", kWarningCaps,
                   MB_ICONSTOP);
        return 0;
    }
    // A link is saved through to its target; a name that leads to no regular file is left alone.
    atomic_file out(name);
    if (const char* what = out.refusal()) {
        std::string text = std::string(name) + " is " + what +
                           ", not a regular file: it cannot be saved to, nothing was written";
        MessageBox(HWindow, text.c_str(), kWarningCaps, MB_ICONSTOP);
        return 0;
    }
    if (access(name, 2) != 0 && access(name, 4) == 0) {
        MessageBox(HWindow, "File does not have write access", kWarningCaps, MB_ICONSTOP);
        return 0;
    }

    // A text whose file changed under it is not whole: it is never written as if it were.
    auto whole_text_readable = [&]() {
        if (global_storage() == 0 || !chunks || chunks->readable()) return true;
        report_source_news();
        std::string text = std::string(file_name[0] ? file_name : name) +
                           " was changed on disk by another program while it was open, and the parts of the "
                           "text not read from it before cannot be read any more: the text cannot be saved "
                           "whole, nothing was written.";
        MessageBox(HWindow, text.c_str(), kWarningCaps, MB_ICONSTOP);
        focus_control();
        return false;
    };
    if (!whole_text_readable()) return 0;

    std::optional<WaitCursor> wait;
    bool replaces = access(name, 0) == 0 && access(name, 2) == 0;
    // The old version is kept under the backup name beside the file written.
    std::vector<char> backup(out.target().size() + 8);
    bool backup_fits =
        backup_name(out.target().c_str(), config.dos_backup_names != 0, backup.data(), backup.size());
    bool keep_backup = true;
    // The text's own file, or the file an unnamed text is about to take as its own.
    bool own_file = file_name[0] == 0 || std::strcmp(name, file_name) == 0;
    if (replaces) {
        if (no_overwrite_question != 1) {
            if (MessageBox(HWindow, "Do you want to overwrite existing file?", "System Message",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
                return 0;
        }
        if (file_name[0] != 0 && own_file) {
            file_identity now = file_identity_of(name);
            if (now.exists && !same_file_state(loaded_file, now)) {
                int answer =
                    MessageBox(HWindow, "The file has changed on disk since it was loaded. Overwrite it?",
                               "System Message", MB_YESNO | MB_ICONEXCLAMATION);
                focus_control();
                if (answer != IDYES) return 0;
            }
        }
        if (backup_fits && !may_replace_backup(HWindow, name, out, backup.data())) keep_backup = false;
        wait.emplace();
    }

    // The control goes back into the table before anything on disk changes, so that a
    // Cancel at the failure question leaves the old file where it was.
    bool edit_left_out = false;  // the control's edit stays out of the file written
    if (global_storage() != 0 && IsModified()) {
        view_.chunks_changed = 1;
        if (save_current_chunk()) {
            ClearModify();
        } else {
            wait.reset();
            int answer = MessageBox(HWindow, "Failed to copy local buffer to global storage, quit anyway?",
                                    "Warning", MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2);
            focus_control();
            if (answer != IDOK) return 0;
            edit_left_out = true;
        }
    }

    if (replaces && !backup_fits && keep_backup) {
        wait.reset();
        MessageBox(HWindow, "Unable to save a backup of old file, aborting", kWarningCaps, MB_ICONSTOP);
        return 0;
    }
    const char* keep_as = replaces && keep_backup ? backup.data() : nullptr;

    history_before_save(name);
    // Until the text is saved, its journal stays at exit, whatever the answer at quitting.
    if (journal) journal->keep_at_exit(true);
    auto done = [&]() {
        wait.reset();
        if (own_file) loaded_file = file_identity_of(name);
        if (journal && own_file && !edit_left_out) journal->keep_at_exit(false);
        saved(HWindow, name, out, keep_as);
        history_saved();
        return 1;
    };
    // After a failure: a file put back as it was carries the times of that rewrite, and a failure
    // that could not be undone leaves the old text under the backup name.
    auto failed = [&]() {
        if (own_file && out.rewritten_back()) loaded_file = file_identity_of(name);
        if (keep_as && !out.intact()) backup_record::remember(keep_as, out.target());
    };

    if (global_storage() != 0 && chunks) {
        // A file written in place (a file of several names) is the one the unread chunks come
        // from: they are read first.
        const file_identity target = file_identity_of(out.target().c_str());
        if (target.links > 1 && chunks->reads_from(out.target().c_str())) chunks->hold_all();
        if (!whole_text_readable()) {
            wait.reset();
            return 0;
        }
    }

    bool ok = out.open();
    if (global_storage() == 0) {
        if (!ok) {
            wait.reset();
            save_failed(HWindow, "Unable to open text file for writing, sorry.", out, kWarningCaps,
                        MB_ICONSTOP);
            focus_control();
            return 0;
        }
        line_end_writer text(out, line_ends);
        int len = GetTextLen();
        char piece[1100];
        std::string expanded;
        for (int pos = 0; ok && pos < len;) {
            GetSubText(piece, pos, pos + 1023);
            size_t n = std::strlen(piece);
            if (n == 0) break;  // nothing more can be had
            if (config.expand_tabs == 0 || config.tab_size <= 0) {
                ok = text.write(piece, n);
            } else {
                expanded.clear();
                for (size_t i = 0; i < n; ++i) {
                    if (piece[i] == '\t')
                        expanded.append(static_cast<size_t>(config.tab_size), ' ');
                    else
                        expanded.push_back(piece[i]);
                }
                ok = text.write(expanded.data(), expanded.size());
            }
            pos += static_cast<int>(n);
        }
        if (ok) ok = text.finish() && out.commit(keep_as);
        if (!ok) {
            wait.reset();
            const char* text = out.failed_at_backup()
                                   ? "Unable to save a backup of old file, aborting"
                                   : "Something may have gone wrong\nPlease check the output";
            failed();
            save_failed(HWindow, text, out, kWarningCaps, MB_ICONSTOP);
            return 0;
        }
        ClearModify();
        return done();
    }

    if (ok) ok = chunks && chunks->write_to(out, config.expand_tabs ? config.tab_size : 0, line_ends);
    if (ok) ok = out.commit(keep_as);
    wait.reset();
    // The save renamed the loaded file, or put it back: that is no change of its bytes.
    if (chunks) chunks->source_saved();
    if (ok) {
        view_.chunks_changed = 0;
        return done();
    }
    failed();
    if (out.failed_at_backup()) {
        save_failed(HWindow, "Unable to save a backup of old file, aborting", out, kWarningCaps, MB_ICONSTOP);
        return 0;
    }
    int answer = save_failed(HWindow, "Failed to save the file, quit anyway?", out, "Warning",
                             MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2);
    focus_control();
    return answer == IDOK ? 1 : 0;
}

int medit::save_to_bak(char* name) {
    if (!name) return 0;
    char backup[kPathRoom + 4];
    if (!backup_name(name, config.dos_backup_names != 0, backup, sizeof backup)) return 0;
    if (access(backup, 2) == 0) std::remove(backup);
    return std::rename(name, backup) == 0 ? 1 : 0;
}
