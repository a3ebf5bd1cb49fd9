// Saving files: the Save dialog with its quit convention, writing the text in either mode,
// and the backup of the previous version.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "editor/editor.h"
#include "editor/editor_host.h"
#include "platform/common_dialogs.h"
#include "platform/files.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/file_commands.h"
#include "store/line_end_writer.h"

namespace {

// Buffers of the Save dialog, kept for the whole run.
char save_path[kPathRoom];
char save_title[kNameRoom];
char save_initial_dir[kPathRoom];

const char kWarningCaps[] = "WARNING";

bool is_quit_title(const char* t) {
    return (t[0] == 'q' || t[0] == 'Q') && (t[1] == 0 || (t[1] == '!' && t[2] == 0));
}

void copy_name(char* dest, size_t size, const char* src) { std::snprintf(dest, size, "%s", src); }

// Where the backup of a file goes: the name with everything from the first '.' of its last
// component (after any leading dots) replaced by ".bak", or ".bak" appended. False when the
// result does not fit.
bool backup_name(const char* name, char* out, size_t size) {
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
            if (prompt != 0) {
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
    bool was_changed = IsModified() || (global_storage == 1 && chunks_changed == 1);
    bool copy = !no_name && std::strcmp(path, file_name) != 0;

    int result = save_file(path, no_overwrite_question);
    if (result && copy && was_changed) {
        if (global_storage == 1) {
            chunks_changed = 1;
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
    if (!name || !*name || std::strlen(name) >= static_cast<size_t>(kPathRoom)) {
        MessageBox(HWindow, "Sorry, either you haven't supplied a filename\nor it is too long.", kWarningCaps,
                   MB_ICONSTOP);
        return 0;
    }
    if (access(name, 2) != 0 && access(name, 4) == 0) {
        MessageBox(HWindow, "File does not have write access", kWarningCaps, MB_ICONSTOP);
        return 0;
    }

    std::optional<WaitCursor> wait;
    bool replaces = access(name, 0) == 0 && access(name, 2) == 0;
    if (replaces) {
        if (no_overwrite_question != 1) {
            if (MessageBox(HWindow, "Do you want to overwrite existing file?", "System Message",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
                return 0;
        }
        wait.emplace();
    }

    // The control goes back into the table before anything on disk changes, so that a
    // Cancel at the failure question leaves the old file where it was.
    if (global_storage != 0 && IsModified()) {
        chunks_changed = 1;
        if (save_current_chunk()) {
            ClearModify();
        } else {
            wait.reset();
            int answer = MessageBox(HWindow, "Failed to copy local buffer to global storage, quit anyway?",
                                    "Warning", MB_OKCANCEL | MB_ICONSTOP);
            focus_control();
            if (answer != IDOK) return 0;
        }
    }

    // A file that replaces an existing one keeps its permission bits.
    bool keep_mode = false;
    mode_t old_mode = 0;
    if (replaces) {
        struct stat st;
        if (stat(name, &st) == 0) {
            keep_mode = true;
            old_mode = st.st_mode & 07777;
        }
        if (!save_to_bak(name)) {
            wait.reset();
            MessageBox(HWindow, "Unable to save a backup of old file, aborting", kWarningCaps, MB_ICONSTOP);
            return 0;
        }
    }

    if (global_storage == 0) {
        FILE* f = std::fopen(name, "wb");
        if (!f) {
            wait.reset();
            MessageBox(HWindow, "Unable to open text file for writing, sorry.", kWarningCaps, MB_ICONSTOP);
            focus_control();
            return 0;
        }
        if (keep_mode) chmod(name, old_mode);
        bool ok = true;
        line_end_writer out(f, line_ends);
        int len = GetTextLen();
        char piece[1100];
        for (int pos = 0; ok && pos < len;) {
            GetSubText(piece, pos, pos + 1023);
            size_t n = std::strlen(piece);
            if (n == 0) break;  // nothing more can be had
            if (expand_tabs == 0 || tab_size <= 0) {
                if (!out.write(piece, n)) ok = false;
            } else {
                for (size_t i = 0; ok && i < n; ++i) {
                    if (piece[i] == '\t') {
                        for (int s = 0; ok && s < tab_size; ++s)
                            if (!out.put(' ')) ok = false;
                    } else if (!out.put(piece[i])) {
                        ok = false;
                    }
                }
            }
            pos += static_cast<int>(n);
        }
        if (ok && !out.finish()) ok = false;
        // The last buffered bytes reach the file only when it is closed.
        if (std::fclose(f) != 0) ok = false;
        if (!ok) {
            wait.reset();
            MessageBox(HWindow, "Something may have gone wrong\nPlease check the output", kWarningCaps,
                       MB_ICONSTOP);
            return 0;
        }
        ClearModify();
        return 1;
    }

    int written = chunks ? chunks->write_to_file(name, expand_tabs ? tab_size : 0, line_ends) : 0;
    if (keep_mode && access(name, 0) == 0) chmod(name, old_mode);
    wait.reset();
    if (written) {
        chunks_changed = 0;
        return 1;
    }
    int answer =
        MessageBox(HWindow, "Failed to save the file, quit anyway?", "Warning", MB_OKCANCEL | MB_ICONSTOP);
    focus_control();
    return answer == IDOK ? 1 : 0;
}

int medit::save_to_bak(char* name) {
    if (!name) return 0;
    char backup[kPathRoom + 4];
    if (!backup_name(name, backup, sizeof backup)) return 0;
    if (access(backup, 2) == 0) std::remove(backup);
    return std::rename(name, backup) == 0 ? 1 : 0;
}
