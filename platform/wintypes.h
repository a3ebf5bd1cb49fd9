// Base types, handles, messages and constants of the platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

// Supplies the integer widths, opaque handles, plain structs and numeric codes shared by the
// platform layer and the code that calls it. An event travels as a TMessage passed by reference,
// so what a response writes to Result is visible to whoever passed the message in. Small values
// are packed into the 32-bit LParam and taken apart with the word macros or with LPLo and LPHi.
// The constants sit in unnamed enums with fixed underlying types, so they combine and pass as
// plain integers without casts.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t COLORREF;  // 0x00bbggrr

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
// The cast to DWORD comes before the shift, so a negative LONG is shifted as an unsigned value.
// For 0x00120034, HIWORD gives 0x0012 and LOWORD gives 0x0034.
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
// Both halves are cut to 16 bits before they are joined, so a negative low part cannot spill into
// the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
// Red lands in the lowest byte, so RGB(255, 128, 0) is 0x000080FF. Each component is cut to a byte
// first, which makes 256 wrap to 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c)&0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))

// Opaque handles. Each kind is a distinct pointer type.
typedef struct HWND__* HWND;
typedef struct HMENU__* HMENU;
typedef struct HDC__* HDC;
typedef struct HGDIOBJ__* HGDIOBJ;
// Fonts, brushes and pens are one type to the compiler. They go where an HGDIOBJ is wanted without
// a cast, but a brush passed in place of a font is not caught.
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HPEN;
typedef struct HCURSOR__* HCURSOR;
typedef struct HICON__* HICON;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HACCEL__* HACCEL;
typedef struct HDROP__* HDROP;
// The other handle kinds convert to this implicitly, while the way back needs a cast, and nothing
// checks that the cast names the right kind.
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

struct RECT {
    int left, top, right, bottom;
};
struct POINT {
    int x, y;
};
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// The fields have no defaults, so a local one must be value-initialised, as in LOGFONT lf{},
// before single fields are filled in.
struct LOGFONT {
    int lfHeight;
    int lfWidth;
    int lfEscapement;
    int lfOrientation;
    int lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Holds a name of up to 31 characters and its terminator.
    char lfFaceName[32];
};

struct TEXTMETRIC {
    int tmHeight;
    int tmAscent;
    int tmDescent;
    int tmInternalLeading;
    int tmExternalLeading;
    int tmAveCharWidth;
    int tmMaxCharWidth;
};

// The two names are bare pointers, not copies: the strings must stay alive for as long as this
// struct is read.
struct WNDCLASS {
    UINT style;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszClassName;
    const char* lpszIconName;  // resource name of the icon, when given
};

// A message as a response receives it.
struct TMessage {
    HWND Receiver = nullptr;
    UINT Message = 0;
    // WParam and LParam are 32 bits wide, too narrow for a pointer on a 64-bit build, so handles
    // travel in Control and Handle instead.
    UINT WParam = 0;
    LONG LParam = 0;
    LONG Result = 0;
    HWND Control = nullptr;   // the child window a notification or colour request comes from
    HANDLE Handle = nullptr;  // a handle the message carries (device context, drop)
    // Both halves come out unsigned: a -1 packed with MAKELONG reads back as 65535, and a caller
    // that expects negative values must cast to a signed 16-bit type.
    WORD LPLo() const { return LOWORD(LParam); }
    WORD LPHi() const { return HIWORD(LParam); }
};
typedef TMessage& RTMessage;

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_CTLCOLOR = 0x0019,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MOUSEWHEEL = 0x020A,  // HIWORD(WParam): the turn, WHEEL_DELTA a notch, positive away from the user
    WM_DROPFILES = 0x0233,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_USER = 0x0400,
};

// Edit control messages.
enum : UINT {
    // These numbers start at WM_USER itself, so a private message counted from WM_USER would mean
    // something else to an edit control: WM_USER + 1 is EM_SETSEL.
    EM_GETSEL = WM_USER + 0,
    EM_SETSEL = WM_USER + 1,
    EM_SCROLL = WM_USER + 5,
    EM_LINESCROLL = WM_USER + 6,
    EM_GETMODIFY = WM_USER + 8,
    EM_SETMODIFY = WM_USER + 9,
    EM_GETLINECOUNT = WM_USER + 10,
    EM_LINEINDEX = WM_USER + 11,
    EM_SETHANDLE = WM_USER + 12,
    EM_GETHANDLE = WM_USER + 13,
    EM_LINELENGTH = WM_USER + 17,
    EM_REPLACESEL = WM_USER + 18,
    EM_LIMITTEXT = WM_USER + 21,
    EM_CANUNDO = WM_USER + 22,
    EM_UNDO = WM_USER + 23,
    EM_LINEFROMCHAR = WM_USER + 25,
    EM_SETTABSTOPS = WM_USER + 27,
    EM_EMPTYUNDOBUFFER = WM_USER + 29,
    EM_GETFIRSTVISIBLELINE = WM_USER + 30,
    EM_SETREADONLY = WM_USER + 31,
};

// Edit control notifications (high word of a WM_COMMAND's LParam).
enum : UINT {
    // LPHi() yields these values directly: an LParam of 0x03000007 carries EN_CHANGE in its high
    // word and 7 in its low word.
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_ERRSPACE = 0x0500,
    EN_MAXTEXT = 0x0501,
};

// Virtual keys.
enum : UINT {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    // The function keys run on without gaps up to VK_F12, so F5 is VK_F1 + 4, or 0x74.
    VK_F1 = 0x70,
};

// Message box styles and answers.
enum : UINT {
    // A style packs separate fields, one hex digit each, so mask before comparing. MB_YESNO |
    // MB_ICONQUESTION is 0x0024: MB_TYPEMASK leaves 4 and MB_ICONMASK leaves 0x20. Testing single
    // bits misleads, because MB_ICONEXCLAMATION (0x30) contains the bits of both MB_ICONHAND and
    // MB_ICONQUESTION.
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,  // the second button is the default (Cancel, No)
    MB_DEFMASK = 0x0F00,
    MB_APPLMODAL = 0x0000,
    MB_TASKMODAL = 0x2000,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// Window styles.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    // This value does not fit a signed 32-bit integer, which is why the enum is based on DWORD.
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_BORDER = 0x00800000,
    // Contains the WS_BORDER bit, so a test for a caption must compare the whole mask: (style &
    // WS_CAPTION) == WS_CAPTION.
    WS_CAPTION = 0x00C00000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    // Equals WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX joined
    // together.
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    // The edit styles stay in the low word and the window styles in the high word, so both fit in
    // one DWORD without clashing.
    ES_LEFT = 0x0000,
    ES_MULTILINE = 0x0004,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_NOHIDESEL = 0x0100,
    ES_READONLY = 0x0800,
};

// Menu flags.
enum : UINT {
    // The flags with value 0 cannot be tested with &. They are the absence of their counterparts:
    // an item is enabled when neither MF_GRAYED nor MF_DISABLED is set.
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_SEPARATOR = 0x0800,
    MF_BYPOSITION = 0x0400,
};

// System commands.
enum : UINT {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
};

// Global memory flags.
enum : UINT {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
};

// Help commands.
enum : UINT {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_KEY = 0x0101,
    HELP_PARTIALKEY = 0x0105,
};

// System metrics.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXHTHUMB = 10,
};

// WM_CTLCOLOR control types.
enum : int {
    CTLCOLOR_MSGBOX = 0,
    CTLCOLOR_EDIT = 1,
    CTLCOLOR_LISTBOX = 2,
    CTLCOLOR_BTN = 3,
    CTLCOLOR_DLG = 4,
    CTLCOLOR_SCROLLBAR = 5,
    CTLCOLOR_STATIC = 6,
};

// Key data bits carried in the LParam of a keystroke message.
enum : DWORD {
    // Test this against the whole LParam; in the high word alone the same bit is 0x0100.
    KF_EXTENDED_BIT = 0x01000000,
};
// Mouse key flags carried in WParam of a mouse message.
enum : UINT {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};

// SetWindowPos.
#define HWND_TOP ((HWND)0)
// A marker, not the address of a window: it may be compared but must not be dereferenced.
#define HWND_BOTTOM ((HWND)1)
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOACTIVATE = 0x0010,
};

// HIWORD gives the turn unsigned, so one notch towards the user (-120) reads as 65416 until it is
// cast to a signed 16-bit type.
enum : int { WHEEL_DELTA = 120 };

// Scroll bar requests (WParam of WM_VSCROLL / WM_HSCROLL; the position in LOWORD(LParam)).
enum : UINT {
    // Vertical and horizontal requests share their numbers, so the message tells them apart. A
    // position carried in one word ends at 65535; 70000 would arrive as 4464.
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// More virtual keys (letters and digits are their ASCII capitals).
enum : UINT {
    VK_PAUSE = 0x13,
    VK_LWIN = 0x5B,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,       // ;:
    VK_OEM_PLUS = 0xBB,    // =+
    VK_OEM_COMMA = 0xBC,   // ,<
    VK_OEM_MINUS = 0xBD,   // -_
    VK_OEM_PERIOD = 0xBE,  // .>
    VK_OEM_2 = 0xBF,       // /?
    VK_OEM_3 = 0xC0,       // `~
    VK_OEM_4 = 0xDB,       // [{
    VK_OEM_5 = 0xDC,       // \|
    VK_OEM_6 = 0xDD,       // ]}
    VK_OEM_7 = 0xDE,       // '"
    VK_OEM_102 = 0xE2,     // the extra key beside the left Shift
};
