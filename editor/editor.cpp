// The editor object: construction, destruction and the small operations that reset and tune it.
#include "editor/editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "editor/editor_host.h"
#include "editor/growable_string.h"
#include "platform/cp1252.h"
#include "platform/edit_control.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/text_charset.h"
#include "platform/utf8.h"

namespace {

// Key data of the keys the editor sends itself: repeat count 1, scan code (bit 8 = extended).
const int kDefaultScanCodes[KC_COUNT] = {14, 28, 57, 0x14D, 0x14B, 0x147, 0x14F};

// A pattern's bytes in the other encoding, cut at a character to fit size bytes with its NUL;
// a character the new encoding has no byte for becomes '?'.
void recode_pattern(char* pattern, int size, bool to_utf8) {
    // The result is built apart from the pattern because one byte can become up to three in UTF-8,
    // so writing in place would overwrite bytes not yet read.
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
    const int n = static_cast<int>(std::strlen(pattern));
    for (int i = 0; i < n;) {
        char bytes[4];
        int k = 1;
        if (to_utf8) {
            k = Utf8Encode(Cp1252ToUnicode(p[i]), bytes);
            ++i;
        } else {
            unsigned cp = p[i];
            int len = Utf8Decode(p + i, n - i, &cp);
            // A byte that does not decode is stepped over alone, so the loop moves on even in
            // malformed text.
            i += len > 0 ? len : 1;
            // A code point above 0xFFFF is ruled out before the cast, which would cut it down to a
            // different character.
            int b = cp <= 0xFFFF ? UnicodeToCp1252(static_cast<unsigned short>(cp)) : -1;
            bytes[0] = static_cast<char>(b >= 0 ? b : '?');
        }
        // One byte stays free for the NUL. With size 50, thirty two-byte characters stop after 24
        // (48 bytes), since the next would make 50, more than 49.
        if (static_cast<int>(out.size()) + k > size - 1) break;
        out.append(bytes, static_cast<size_t>(k));
    }
    std::memcpy(pattern, out.c_str(), out.size() + 1);
}

}  // namespace

// Both cases of a letter share a slot: a and A give 0, and 7 gives 33. Check for -1 before using
// the result as an index.
int name_slot(int ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 'a';
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= '0' && ch <= '9') return 26 + (ch - '0');
    return -1;
}

medit::medit(TWindowsObject* parent, int id, const char* text, int x, int y, int w, int h, unsigned text_len,
             int multiline, TModule* module)
    : TEdit(parent, id, text, x, y, w, h, text_len, multiline, module) {
    // Keeps the selection visible while another window, such as a dialog, has the focus.
    Attr.Style |= ES_NOHIDESEL;

    // The pointer stays null when the allocation fails, so code that reads it has to allow for
    // that.
    config.working_dir = new (std::nothrow) char[71];
    if (config.working_dir) std::strcpy(config.working_dir, "EMPTY");

    // Unset is -1 because 0 is a valid line and chunk; these arrays have no initializer in the
    // class.
    for (int i = 0; i < kNameSlots; ++i) mark_pos[i] = mark_chunk[i] = -1;
    // The scan code goes in the high word, so its bit 8 lands on bit 24, the extended-key flag:
    // 0x14D becomes 0x014D0001.
    for (int i = 0; i < KC_COUNT; ++i) key_codes[i] = MAKELONG(1, kDefaultScanCodes[i]);

    // paste_from_buffer uses insert_text without a null check, so the program ends here rather
    // than run without it.
    last_change.insert_text = new (std::nothrow) mstring;
    if (!last_change.insert_text || last_change.insert_text->capacity == 0) {
        MessageBox(nullptr, "Unable to create medit_string", "Message Dispatched", MB_OK);
        std::exit(0);
    }

    std::snprintf(settings_xfer.settings.tab, sizeof settings_xfer.settings.tab, "%d", config.tab_size);
    settings_xfer.settings.save_settings = 1;

    // Before the window exists this measures with the screen's context.
    HDC dc = GetDC(HWindow);
    TEXTMETRIC tm;
    // If the measuring fails, the height stays 0 and the division below is skipped.
    std::memset(&tm, 0, sizeof tm);
    GetTextMetrics(dc, &tm);
    line_height = tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
    char_width = tm.tmAveCharWidth;
    ReleaseDC(HWindow, dc);

    // For example, h 400, a thumb of 17 and lines of 16 give 23 lines, a page step of 22 (one line
    // stays in view) and a half page of 11. Below two lines all three become 1, so that no step is
    // 0.
    window_lines = line_height > 0 ? (h - GetSystemMetrics(SM_CXHTHUMB)) / line_height : 1;
    if (window_lines >= 2) {
        page_step = window_lines - 1;
        half_page = window_lines / 2;
    } else {
        window_lines = page_step = half_page = 1;
    }

    RESPOND_MESSAGE(WM_KEYDOWN, WMKeyDown);
    RESPOND_MESSAGE(WM_KEYUP, WMKeyUp);
    RESPOND_MESSAGE(WM_CHAR, WMChar);
    RESPOND_MESSAGE(WM_RBUTTONDOWN, WMRButtonDown);
    RESPOND_MESSAGE(WM_MBUTTONDOWN, WMMButtonDown);
    RESPOND_MESSAGE(WM_MOUSEWHEEL, WMMouseWheel);
}

medit::~medit() {
    medit::garbage_collect();  // font, brush and chunk table
    delete[] config.working_dir;
    release_recent_files();
    medit::ClearNamedBuffers();
    delete last_change.insert_text;
}

// The count and buffer must be saved before cmd is replaced, which clears them. insert_mode is not
// part of cmd and stays as it is.
void medit::reset(int save) {
    if (save > 0) {
        last_change.last_count = cmd.count;
        last_change.last_named_buffer = cmd.named_buffer;
    }
    cmd = CommandState();
}

// Collapses the selection to its start and returns that position; with nothing selected it is the
// caret's.
int medit::un_hilite() {
    int start = 0, end = 0;
    GetSelection(start, end);
    if (start != end) SetSelection(start, start);
    return start;
}

void medit::set_tab(int n) {
    config.tab_size = n;
    // Tab stops are set in dialog units, a quarter of an average character each, so 8 columns are
    // 32 units.
    SetTabStops(4 * n);
    std::snprintf(settings_xfer.settings.tab, sizeof settings_xfer.settings.tab, "%d", n);
    // Setting tab stops does not redraw text already shown.
    if (HWindow) InvalidateRect(HWindow, nullptr, TRUE);
}

int medit::native_line_ends() const { return config.dos_line_ends ? LINE_ENDS_CRLF : NATIVE_LINE_ENDS; }

void medit::WMKeyDown(TMessage& msg) {
    if (msg.WParam == VK_NEXT || msg.WParam == VK_PRIOR) {
        // Paging runs as in COMMAND mode, and the saved mode is put back so that paging during
        // typing does not end the INSERT stay. The return keeps the control from handling the key
        // as well.
        EditorMode saved = insert_mode;
        insert_mode = MODE_COMMAND;
        if (msg.WParam == VK_NEXT)
            page_down(COUNT_ONCE);
        else
            page_up(COUNT_ONCE);
        insert_mode = saved;
        return;
    }
    // The control moves the caret first, so the selection offered below is the one after the key.
    DefWndProc(msg);
    // What the user selects with Shift and a moving key becomes the PRIMARY selection.
    switch (msg.WParam) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
            if (GetKeyState(VK_SHIFT) < 0) OfferSelection();
            break;
        default:
            break;
    }
}

void medit::WMKeyUp(TMessage& msg) { DefWndProc(msg); }

// ---------------------------------------------------------------------------------------------
// Helpers

void medit::send_key(int virtual_key, int key_code_index, bool shift) {
    // A key message does not carry the Shift state, so it is set in the keyboard state for both
    // messages. Afterwards the table is read again and only Shift's old value is put back.
    BYTE keys[256];
    BYTE old_shift = 0;
    if (shift) {
        GetKeyboardState(keys);
        old_shift = keys[VK_SHIFT];
        keys[VK_SHIFT] |= 0x80;
        SetKeyboardState(keys);
    }
    LONG data = (key_code_index >= 0 && key_code_index < KC_COUNT) ? key_codes[key_code_index] : 1;
    TMessage down;
    down.Receiver = HWindow;
    down.Message = WM_KEYDOWN;
    down.WParam = static_cast<UINT>(virtual_key);
    down.LParam = data;
    // Going straight to the control's default handling keeps the key out of this class's
    // WMKeyDown.
    TEdit::DefWndProc(down);
    TMessage up;
    up.Receiver = HWindow;
    up.Message = WM_KEYUP;
    up.WParam = static_cast<UINT>(virtual_key);
    // Bits 30 and 31 mark a key that was down and is now released: 0x014D0001 becomes 0xC14D0001.
    up.LParam = static_cast<LONG>(static_cast<DWORD>(data) | 0xC0000000u);  // previous state, transition
    TEdit::DefWndProc(up);
    if (shift) {
        GetKeyboardState(keys);
        keys[VK_SHIFT] = old_shift;
        SetKeyboardState(keys);
    }
}

void medit::send_char(int ch, int key_code_index) {
    TMessage m;
    m.Receiver = HWindow;
    m.Message = WM_CHAR;
    // Without the unsigned char step, a negative char such as 0xE9 would widen to 0xFFFFFFE9.
    m.WParam = static_cast<UINT>(static_cast<unsigned char>(ch));
    m.LParam = (key_code_index >= 0 && key_code_index < KC_COUNT) ? key_codes[key_code_index] : 1;
    TEdit::DefWndProc(m);
}

void medit::empty_control() { SetText(""); }

void medit::focus_control() {
    if (HWindow) SetFocus(HWindow);
}

void medit::set_main_caption(const char* caption) {
    // host starts as null; until it is set, this request and the three below do nothing.
    if (host) host->show_caption(caption);
}

void medit::indicate_chunk() {
    if (host) host->indicate_chunk();
}

void medit::indicate_mode(int m) {
    if (host) host->indicate_mode(m);
}

void medit::indicate_format() {
    if (host) host->indicate_format();
}

// Any value but ENCODING_UTF8 counts as 1252. The pattern is recoded only on a real change, since
// encoding it to UTF-8 twice would garble it. Characters turned into '?' on the way to 1252 do not
// come back on a later switch.
void medit::set_encoding(int text_encoding) {
    int was = encoding;
    encoding = text_encoding == ENCODING_UTF8 ? ENCODING_UTF8 : ENCODING_1252;
    // n and N go on finding the same characters in a text of the other encoding.
    if (was != encoding) recode_pattern(search_pattern, sizeof search_pattern, encoding == ENCODING_UTF8);
    SetTextCharset(encoding == ENCODING_UTF8 ? TextCharset::Utf8 : TextCharset::Cp1252);
    Model().SetUtf8(encoding == ENCODING_UTF8);
    indicate_format();
}
