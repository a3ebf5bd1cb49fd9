// The initialization file: read at start-up, written when closing is agreed.
#include "settings/ini_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/interaction.h"
#include "platform/private_profile.h"
#include "platform/window.h"
#include "settings/ini_file.h"
#include "settings/key_diagnostics.h"
#include "settings/window_placement.h"
#include "store/recent_files.h"

const char* const l_stringArray[KC_COUNT] = {"Backspace",  "Return",   "Space",  "Right arrow",
                                             "Left arrow", "Home key", "End key"};
// The first three codes are compared with WM_CHAR and the last four with WM_KEYDOWN, so the order
// matters: 39 is the right arrow as a key code but an apostrophe as a character.
const unsigned char l_charArray[KC_COUNT] = {8, 13, 32, 39, 37, 36, 35};

namespace {

int l_orig_save_settings = 1;  // the "Save_settings" value read at start-up
// The rectangle put in place of an unusable stored one during this run; written back at exit
// even when the window is minimized or maximized then.
placement_correction l_placement_correction;

// The values of Line_ends and Backup_name: the platform's own way, or the DOS one (CR LF
// everywhere; NAME.bak for the backup).
const char kLineEndsNative[] = "Native";
const char kLineEndsDos[] = "DOS";
// The values of Undo: the history of every change, or the one-level undo.
const char kUndoHistory[] = "History";
const char kUndoClassic[] = "Classic";

// Compares two values without regard to case, as the keys are.
bool same_word(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops at the end of the shorter word, so the words match only if both end here:
    // "dos" equals "DOS", but "DOSX" does not.
    return *a == *b;
}

struct IntSetting {
    const char* key;
    int EditorSettings::*field;
    short SettingsTransfer::*check;
};

const IntSetting kFlags[] = {
    {"Save_settings", &EditorSettings::save_settings, &SettingsTransfer::save_settings},
    {"Autoindent", &EditorSettings::autoindent, &SettingsTransfer::autoindent},
    {"Prompt", &EditorSettings::prompt, &SettingsTransfer::prompt},
    {"Expand_tabs", &EditorSettings::expand_tabs, &SettingsTransfer::expand_tabs},
    {"Print_margin", &EditorSettings::print_margin, &SettingsTransfer::print_margin},
    {"Print_header", &EditorSettings::print_header, &SettingsTransfer::print_header},
    {"Print_footer", &EditorSettings::print_footer, &SettingsTransfer::print_footer},
    {"Print_small", &EditorSettings::print_small, &SettingsTransfer::print_small},
};

// GetPrivateProfileInt answers unsigned; the values are signed 16-bit.
int read_int(const char* section, const char* key, int def, const char* file) {
    // The cast restores the sign: 65535 comes back as -1. Values must fit 16 bits, since 40000
    // would turn into -25536.
    return static_cast<short>(GetPrivateProfileInt(section, key, def, file));
}

// A failed write is not passed on. write_ini_file tests the first key it writes and the final
// commit instead.
void write_int(const char* section, const char* key, int value, const char* file) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    WritePrivateProfileString(section, key, buf, file);
}

// Each row sets one of the two member pointers and leaves the other null. The loops test wide
// first and take narrow otherwise, so a row with neither would dereference a null member pointer.
struct FontKey {
    const char* key;
    int LOGFONT::*wide;
    BYTE LOGFONT::*narrow;
};

const FontKey kFontKeys[] = {
    {"lfHeight", &LOGFONT::lfHeight, nullptr},
    {"lfWidth", &LOGFONT::lfWidth, nullptr},
    {"lfEscapement", &LOGFONT::lfEscapement, nullptr},
    {"lfOrientation", &LOGFONT::lfOrientation, nullptr},
    {"lfWeight", &LOGFONT::lfWeight, nullptr},
    {"lfItalic", nullptr, &LOGFONT::lfItalic},
    {"lfUnderline", nullptr, &LOGFONT::lfUnderline},
    {"lfStrikeOut", nullptr, &LOGFONT::lfStrikeOut},
    {"lfCharSet", nullptr, &LOGFONT::lfCharSet},
    {"lfOutPrecision", nullptr, &LOGFONT::lfOutPrecision},
    {"lfClipPrecision", nullptr, &LOGFONT::lfClipPrecision},
    {"lfQuality", nullptr, &LOGFONT::lfQuality},
    {"lfPitchAndFamily", nullptr, &LOGFONT::lfPitchAndFamily},
};

// "Encoding": the encoding of a new or pure ASCII text; any other value leaves the default.
const char* encoding_name(int encoding) { return encoding == ENCODING_UTF8 ? "UTF-8" : "Windows-1252"; }

// A missing key gives an empty value, which matches neither name, so def is returned. Case is
// ignored: "utf-8" is accepted.
int read_encoding(const char* file, int def) {
    char value[32];
    GetPrivateProfileString("Settings", "Encoding", "", value, sizeof value, file);
    for (int e : {ENCODING_UTF8, ENCODING_1252})
        if (strcasecmp(value, encoding_name(e)) == 0) return e;
    return def;
}

}  // namespace

void report_missing_ini(const char* ini_path, HWND window) {
    char text[300];
    std::snprintf(text, sizeof text, "Unable to find initialization file: %s", ini_path);
    MessageBox(window, text, "System Message", MB_OK);
}

namespace {

// A settings file that is there but cannot be read is never written over: the run keeps the
// defaults, and the file stays as it is.
bool ini_unreadable = false;

bool exists_unreadable(const char* ini_path, int& error) {
    int fd = open(ini_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    error = errno;
    return error != ENOENT && error != ENOTDIR;
}

}  // namespace

void read_ini_file(medit* e, const char* ini_path, HWND window, bool report_missing) {
    if (!ini_path) return;
    int error = 0;
    ini_unreadable = exists_unreadable(ini_path, error);
    if (ini_unreadable) {
        std::string text = std::string("Unable to read initialization file: ") + ini_path + ": " +
                           std::strerror(error) +
                           ".\nOXE Editor runs on its default settings and leaves the file as it is.";
        MessageBox(window, text.c_str(), "System Message", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (report_missing && access(ini_path, R_OK) != 0) report_missing_ini(ini_path, window);
    // Every key below from one reading of the file.
    PrivateProfileBatch batch(ini_path);

    char bg[7], fg[7];
    GetPrivateProfileString("Colors", "Background", e->config.mono ? "ffffff" : "000000", bg, sizeof bg,
                            ini_path);
    GetPrivateProfileString("Colors", "Foreground", e->config.mono ? "000000" : "ffff00", fg, sizeof fg,
                            ini_path);

    for (int i = 0; i < KC_COUNT; ++i) {
        char code[32];
        GetPrivateProfileString("Key Codes", l_stringArray[i], "DEFAULT", code, sizeof code, ini_path);
        long v;
        if (code[0] && std::strcmp(code, "DEFAULT") != 0 && std::sscanf(code, "%ld", &v) == 1)
            e->key_codes[i] = static_cast<LONG>(v);
    }

    unsigned long c;
    if (std::sscanf(bg, "%6lx", &c) == 1) e->config.bg_color = static_cast<COLORREF>(c);
    if (std::sscanf(fg, "%6lx", &c) == 1) e->config.fg_color = static_cast<COLORREF>(c);

    e->config.tab_size = read_int("Settings", "Tab", e->config.tab_size, ini_path);
    e->set_tab(e->config.tab_size);

    char dir[71];
    GetPrivateProfileString("Settings", "Working_dir", "EMPTY", dir, sizeof dir, ini_path);
    if (std::strcmp(dir, "EMPTY") != 0 && e->change_working_dir(dir, 71, nullptr, 0, 0)) {
        std::strcpy(e->config.working_dir, dir);
        std::strcpy(e->settings_xfer.settings.working_dir, dir);
    } else {
        std::strcpy(e->config.working_dir, "EMPTY");
        e->settings_xfer.settings.working_dir[0] = 0;
    }

    for (const IntSetting& s : kFlags) {
        int v = read_int("Settings", s.key, e->config.*s.field, ini_path);
        e->config.*s.field = v;
        e->settings_xfer.settings.*s.check = v != 0 ? 1 : 0;
        if (s.field == &EditorSettings::save_settings) l_orig_save_settings = v;
    }
    e->config.print_height_small =
        read_int("Settings", "Print_height_small", e->config.print_height_small, ini_path);
    // "Max_chunks": 0 (or a value below) holds a text in as many chunks as it needs; a file of
    // a gigabyte needs some 70000.
    const int most =
        static_cast<int>(GetPrivateProfileInt("Settings", "Max_chunks", e->config.max_chunks, ini_path));
    e->config.max_chunks = most > 0 ? most : 0;
    e->config.new_text_encoding = read_encoding(ini_path, e->config.new_text_encoding);

    char ends[8];
    GetPrivateProfileString("Settings", "Line_ends", kLineEndsNative, ends, sizeof ends, ini_path);
    e->config.dos_line_ends = same_word(ends, kLineEndsDos) ? 1 : 0;
    char backups[8];
    GetPrivateProfileString("Settings", "Backup_name", kLineEndsNative, backups, sizeof backups, ini_path);
    e->config.dos_backup_names = same_word(backups, kLineEndsDos) ? 1 : 0;
    char undo[10];
    GetPrivateProfileString("Settings", "Undo", kUndoHistory, undo, sizeof undo, ini_path);
    e->config.undo_classic = same_word(undo, kUndoClassic) ? 1 : 0;
    int undo_mb = read_int("Settings", "Undo_memory", e->config.undo_memory_mb, ini_path);
    e->config.undo_memory_mb = undo_mb < 0 ? 0 : undo_mb > 4096 ? 4096 : undo_mb;
    // The text at start is new until a file is opened.
    if (!e->chunks && !e->file_name[0]) e->line_ends = e->native_line_ends();

    RECT r;
    GetWindowRect(window, &r);
    RECT stored;
    stored.left = read_int("SizeAndShape", "Left", r.left, ini_path);
    stored.top = read_int("SizeAndShape", "Top", r.top, ini_path);
    stored.right = read_int("SizeAndShape", "Right", r.right, ini_path);
    stored.bottom = read_int("SizeAndShape", "Bottom", r.bottom, ini_path);
    // A window that could not be reached at the stored place starts at the default one.
    RECT placed = usable_window_rect(stored, r, GetScreenRects());
    l_placement_correction.corrected = placed.left != stored.left || placed.top != stored.top ||
                                       placed.right != stored.right || placed.bottom != stored.bottom;
    l_placement_correction.rect = placed;
    MoveWindow(window, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top, TRUE);

    LOGFONT lf{};
    for (const FontKey& k : kFontKeys) {
        int v = read_int("FontCodes", k.key, 0, ini_path);
        if (k.wide)
            lf.*k.wide = v;
        else
            lf.*k.narrow = static_cast<BYTE>(v & 0xFF);
    }
    GetPrivateProfileString("FontCodes", "lfFaceName", "", lf.lfFaceName, sizeof lf.lfFaceName, ini_path);
    if (lf.lfHeight == 0) return;
    e->font = CreateFontIndirect(&lf);
    if (e->font) {
        TMessage m;
        m.Message = WM_SETFONT;
        m.Handle = e->font;
        m.LParam = 0;
        SendMessageEx(e->HWindow, m);
    }
}

namespace {

void cannot_write(HWND window, const char* ini_path) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "Unable to write to initialization file:\n   %s\nSee help topic 'Common Problems'.",
                  ini_path);
    MessageBox(window, text, "System Message", MB_OK);
}

}  // namespace

void write_ini_file(medit* e, const char* ini_path, HWND window) {
    if (!ini_path || ini_unreadable) return;
    // The keys below change the file in memory; it is written once, with one flush to the disk.
    PrivateProfileBatch batch(ini_path);
    int s = e->config.save_settings;
    // The recent files are kept at every close, whether the settings are saved or not.
    if (e->menu_store) e->menu_store->write_ini();
    if (s == 0 && l_orig_save_settings == 0) return;

    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", s);
    if (!WritePrivateProfileString("Settings", "Save_settings", buf, ini_path)) {
        cannot_write(window, ini_path);
        return;
    }
    if (s == 0) {
        if (!batch.commit()) cannot_write(window, ini_path);
        return;
    }

    for (const IntSetting& f : kFlags)
        if (f.field != &EditorSettings::save_settings)
            write_int("Settings", f.key, e->config.*f.field, ini_path);
    write_int("Settings", "Print_height_small", e->config.print_height_small, ini_path);
    write_int("Settings", "Max_chunks", e->config.max_chunks, ini_path);
    WritePrivateProfileString("Settings", "Encoding", encoding_name(e->config.new_text_encoding), ini_path);
    WritePrivateProfileString("Settings", "Working_dir", e->config.working_dir, ini_path);
    WritePrivateProfileString("Settings", "Line_ends",
                              e->config.dos_line_ends ? kLineEndsDos : kLineEndsNative, ini_path);
    WritePrivateProfileString("Settings", "Backup_name",
                              e->config.dos_backup_names ? kLineEndsDos : kLineEndsNative, ini_path);
    WritePrivateProfileString("Settings", "Undo", e->config.undo_classic ? kUndoClassic : kUndoHistory,
                              ini_path);
    write_int("Settings", "Undo_memory", e->config.undo_memory_mb, ini_path);

    std::snprintf(buf, sizeof buf, "%.6lx", static_cast<unsigned long>(e->config.bg_color));
    WritePrivateProfileString("Colors", "Background", buf, ini_path);
    std::snprintf(buf, sizeof buf, "%.6lx", static_cast<unsigned long>(e->config.fg_color));
    WritePrivateProfileString("Colors", "Foreground", buf, ini_path);

    write_int("Settings", "Tab", e->config.tab_size, ini_path);

    const bool normal = !IsIconic(window) && !IsZoomed(window);
    // Minimized or maximized, the stored rectangle stays, unless it could not be used at start.
    if (normal || l_placement_correction.corrected) {
        RECT r = l_placement_correction.rect;
        if (normal) GetWindowRect(window, &r);
        write_int("SizeAndShape", "Left", r.left, ini_path);
        write_int("SizeAndShape", "Top", r.top, ini_path);
        write_int("SizeAndShape", "Right", r.right, ini_path);
        write_int("SizeAndShape", "Bottom", r.bottom, ini_path);
    }

    if (e->font) {
        LOGFONT lf{};
        GetObject(e->font, sizeof lf, &lf);
        for (const FontKey& k : kFontKeys) {
            if (k.wide)
                std::snprintf(buf, sizeof buf, "%d", lf.*k.wide);
            else
                std::snprintf(buf, sizeof buf, "%hu", static_cast<unsigned short>(lf.*k.narrow));
            WritePrivateProfileString("FontCodes", k.key, buf, ini_path);
        }
        lf.lfFaceName[31] = 0;
        WritePrivateProfileString("FontCodes", "lfFaceName", lf.lfFaceName, ini_path);
    }
    if (!batch.commit()) cannot_write(window, ini_path);
}
