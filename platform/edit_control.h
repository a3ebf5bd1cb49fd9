// The multi-line edit control: a byte model of the text with its selection, undo, layout and
// keystroke handling. No toolkit code: the view widget (edit_view.h) paints it and feeds it input.
//
// Text and positions
//   - The text is bytes. CR LF is the only line break; a lone CR or LF is an ordinary byte.
//   - Positions, lengths and line numbers are 16-bit signed values held in int. The capacity is
//     32767 bytes unless lowered with SetLimit; an edit that would grow the text past it leaves the
//     text unchanged and sends EN_ERRSPACE to the owner.
//   - Positions outside the text are clamped to [0, length]. SetSelection is the one exception:
//     there a negative position stands for the end of the text, so -1 from GetLineIndex for a line
//     past the last one lands on the last line.
//
// Read-only
//   Read-only refuses the user's edits: typed characters, Backspace, Delete and the clipboard
//   edits Cut, Paste and Clear (WM_CUT, WM_PASTE, WM_CLEAR, Shift+Delete, Shift+Insert). A
//   refused keystroke beeps. Programmatic edits still work: SetText, Insert (EM_REPLACESEL),
//   DeleteSubText, DeleteLine and Undo, so a read-only text can still be loaded and replaced.
//
// Undo
//   One level. Undo replaces the last edit by what it removed and remembers the reverse, so a
//   second Undo redoes. Consecutive typing at the caret (characters, Return, Tab, Backspace and
//   Delete without a selection) is one undo unit until the caret is moved by any other means or
//   another kind of edit happens. SetText and EmptyUndoBuffer forget it.
//
// Modify flag
//   Set by every change of the text. SetText clears it (as it clears the undo buffer).
//
// Characters
//   In a Windows-1252 text (the default) every byte is a character. In a UTF-8 text (SetUtf8) a
//   well-formed UTF-8 sequence is one character, any other byte one of its own; the caret and
//   both ends of the selection never stop inside a sequence (a position inside one stands for
//   its start), and the keystrokes and the mouse step over a character together with the
//   combining marks after it (Backspace takes one character back). Typed characters go in as
//   their UTF-8 bytes. Positions, lengths and the capacity stay bytes.
//
// Layout
//   Every byte has a width in pixels from a table (SetMetrics; default 8 px per byte, 16 px
//   lines, 8 px average width); a width the table leaves open (negative) is asked of the view
//   (editByteWidth) when the byte is first laid out, so a font's glyphs are measured only for
//   the bytes a text holds. A tab advances to the next tab stop (SetTabStops, in dialog
//   units, 4 per average character width; default 32). Text starts kLeftMargin pixels from the
//   left of the client area. SetViewSize gives the client size (default 640 x 400).
//   The caret is kept in view when it moves by keystroke, mouse, SetSelection or an edit.
//   The first visible line ranges over [0, lines - 1]; the horizontal offset (pixels) over
//   [0, widest line]. In a UTF-8 text a character of more than one byte is as wide as the view
//   says (editCharWidth), else its columns (0, 1 or 2, platform/utf8.h) times the average
//   width; a byte that is no character of UTF-8 is one average width.
//
// Notifications go to the owner (the window layer: forwards EN_* codes to the parent in a
// WM_COMMAND) and to the view (repaints). Both receive every call; each overrides what it needs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "platform/wintypes.h"

class EditControlOwner {
public:
    virtual ~EditControlOwner() = default;
    // EN_CHANGE after the text changed, EN_ERRSPACE when an edit was refused for lack of room.
    // Sent synchronously, during the call that caused it.
    virtual void editNotify(UINT /*code*/) {}
    // Lines firstLine..lastLine need repainting. lastLine -1: from firstLine to the end of the
    // text (lines moved up or down). firstLine -1: everything.
    virtual void editChanged(int /*firstLine*/, int /*lastLine*/) {}
    // The first visible line or the horizontal offset changed: repaint all, move the scroll bars.
    virtual void editScrolled() {}
    // The caret moved (the selection may have changed too).
    virtual void editCaretMoved() {}
    // The text is about to change: removedLen bytes at pos give way to insertedLen others (a new
    // whole text: pos 0 and the old length). Sent only for a change that is made, and followed
    // by editReplaced with the same figures once the bytes are in place, before the repaint
    // and caret notifications of the change.
    virtual void editReplacing(int /*pos*/, int /*removedLen*/, int /*insertedLen*/) {}
    virtual void editReplaced(int /*pos*/, int /*removedLen*/, int /*insertedLen*/) {}
    // The width in pixels of a character of more than one byte of a UTF-8 text; -1 leaves it
    // to the control. Asked of the view once per character and font.
    virtual int editCharWidth(unsigned /*codePoint*/) { return -1; }
    // The width in pixels of a byte that SetMetrics left open; -1 gives the average width.
    // Asked of the view once per byte and SetMetrics.
    virtual int editByteWidth(int /*byte*/) { return -1; }
};

class EditControl : public LocalBuffer {
public:
    enum : int { kMaxText = 32767, kLeftMargin = 2, kDefaultTabStops = 32, kWheelLines = 3 };

    EditControl();
    ~EditControl() override;
    EditControl(const EditControl&) = delete;
    EditControl& operator=(const EditControl&) = delete;

    void SetOwner(EditControlOwner* owner) { owner_ = owner; }
    void SetView(EditControlOwner* view) {
        view_ = view;
        forgetCharWidths();  // the widths came from the old view
    }

    // The control's default window procedure. Sets msg.Result and returns it.
    //   WM_KEYDOWN        WParam virtual key (Left, Right, Up, Down, Home, End, Page Up/Down,
    //                     Delete; Shift and Ctrl read from GetKeyState); LParam key data, unused
    //   WM_CHAR           WParam the byte: CR inserts CR LF, Backspace, Tab, 32..255; Ctrl+C,
    //                     Ctrl+X, Ctrl+V and Ctrl+Z (3, 24, 22, 26) copy, cut, paste and undo;
    //                     other control characters are ignored. In a UTF-8 text WParam is the
    //                     character (a code point), inserted as its UTF-8 bytes
    //   WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK
    //                     WParam MK_ flags (MK_SHIFT extends), LParam MAKELONG(x, y) client point;
    //                     a selection made with the mouse becomes the PRIMARY selection
    //   WM_MBUTTONDOWN    LParam MAKELONG(x, y): PastePrimary at the nearest character boundary
    //   EM_SETSEL         LParam MAKELONG(start, end), 16-bit signed; EM_GETSEL answers the same way
    //   EM_LINEINDEX      WParam line (-1 caret line); EM_LINEFROMCHAR WParam position (-1 caret)
    //   EM_LINELENGTH     WParam a position (-1 caret): the length of the line holding it
    //   EM_LINESCROLL     LParam MAKELONG(lines, characters); EM_SCROLL WParam SB_ code
    //   EM_LIMITTEXT      WParam bytes (0 = the most); EM_SETREADONLY, EM_SETMODIFY WParam 1/0
    //   EM_SETTABSTOPS    WParam 0 = default, else msg.Handle points to the int distance in
    //                     dialog units (or, without Handle, LParam holds it)
    //   EM_REPLACESEL, WM_SETTEXT   msg.Handle the NUL-terminated text
    //   WM_GETTEXT        WParam buffer size, msg.Handle the buffer; answers the bytes copied
    //   EM_GETHANDLE      answers 1 and puts the text handle in msg.Handle (a pointer does not
    //                     fit in Result)
    //   WM_MOUSEWHEEL     HIWORD(WParam) the turn: kWheelLines lines a WHEEL_DELTA, away from the
    //                     user up
    //   WM_VSCROLL, WM_HSCROLL   WParam SB_ code, LOWORD(LParam) the thumb position (lines;
    //                     characters of average width)
    //   WM_SETREDRAW      WParam 1/0; also EM_GETLINECOUNT, EM_GETMODIFY, EM_CANUNDO, EM_UNDO,
    //                     EM_EMPTYUNDOBUFFER, EM_GETFIRSTVISIBLELINE, WM_CUT, WM_COPY, WM_PASTE,
    //                     WM_CLEAR, WM_UNDO, WM_GETTEXTLENGTH. Anything else answers 0.
    LONG HandleMessage(TMessage& msg);

    // Whole text.
    int GetTextLength() const { return len_; }
    int GetText(char* buffer, int size) const;  // at most size - 1 bytes and a NUL; returns the bytes copied
    std::string GetText() const;
    // The text where it is held, in two pieces (either side of the room kept for typing), read
    // in place without moving it; valid until the text next changes.
    void GetPieces(const char*& first, int& firstLen, const char*& second, int& secondLen) const {
        first = buf_.data();
        firstLen = gapStart_;
        second = buf_.data() + gapEnd_;
        secondLen = len_ - gapStart_;
    }
    BOOL SetText(const char* text);  // null or "" empties; FALSE (and EN_ERRSPACE) when too long
    // Copies [start, end) and a NUL; end past the text = its length; end < start gives "".
    // buffer holds end - start + 1 bytes.
    void GetSubText(char* buffer, int start, int end) const;
    int GetByte(int pos) const;  // 0..255; -1 outside the text

    // Lines.
    int GetNumLines() const { return lineCount(); }
    int GetLineIndex(int line) const;   // -1 = caret's line; past the last line (or below -1) gives -1
    int GetLineLength(int line) const;  // without CR LF; -1 = caret's line; 0 for a line that does not exist
    int GetLineFromPos(int pos) const;  // -1 = caret's line
    int GetLine(int line, char* buffer,
                int size) const;  // the line without CR LF, at most size - 1 bytes and a NUL

    // Selection: anchor (the fixed end) and caret (the moving end).
    void GetSelection(int& start, int& end) const;  // start <= end
    void SetSelection(int start, int end);          // anchor at start, caret at end, scrolled into view
    int GetCaret() const { return caret_; }
    int GetAnchor() const { return anchor_; }

    // Edits. Each returns TRUE when the text changed.
    BOOL Insert(const char* text);           // replaces the selection; caret after the text
    BOOL DeleteSubText(int start, int end);  // caret at start
    BOOL DeleteLine(int line);               // the line and its CR LF; -1 = caret's line
    BOOL Cut();
    BOOL Copy();
    BOOL Paste();  // refused, with a message, when the clipboard holds a character the text cannot
    // Inserts the PRIMARY selection at pos, the selection collapsed there first; one undo unit.
    // Refused as Paste is.
    BOOL PastePrimary(int pos);
    // Tells that a text the input method committed was not typed, as a refused paste is told.
    void RefuseTyped(unsigned codePoint) { refusePaste(codePoint, "the input method", "typed"); }
    // Makes the selection the desktop's PRIMARY selection (nothing when it is empty).
    void OfferSelection();
    BOOL Clear();  // deletes the selection
    BOOL Undo();
    BOOL CanUndo() const { return undo_.valid; }
    void EmptyUndoBuffer();
    BOOL IsModified() const { return modified_; }
    void ClearModify() { modified_ = false; }
    void SetModify(bool modified) { modified_ = modified; }

    // Finds pattern from start (-1 = end of the selection), line by line, never across a line
    // end and without wrapping; case_sensitive 0 compares letters without case (Windows-1252
    // letters, or in a UTF-8 text the letters platform/utf8.h folds).
    // Selects the hit and returns its offset, or -1.
    int Search(int start, const char* pattern, int case_sensitive);

    // Characters (see the top of this file).
    void SetUtf8(bool utf8);
    bool IsUtf8() const { return utf8_; }
    int NextCharPos(int pos) const;           // after the character at pos (a CR LF whole)
    int PrevCharPos(int pos) const;           // the start of the character before pos (a CR LF whole)
    int CharStartAt(int pos) const;           // pos, or the start of the UTF-8 sequence it lies inside
    int CharWidth(unsigned codePoint) const;  // pixels of a character of more than one byte

    // Capacity.
    void SetLimit(int bytes);  // 0, negative or above kMaxText = kMaxText
    int GetLimit() const { return limit_; }

    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }

    // View.
    void Scroll(int chars, int lines);  // positive lines: the text moves up
    int GetFirstVisibleLine() const { return first_; }
    int GetHorizontalOffset() const { return hOffset_; }  // pixels
    void SetHorizontalOffset(int pixels);
    int GetVisibleLines() const;  // whole lines that fit, at least 1
    void SetViewSize(int width, int height);
    int GetViewWidth() const { return viewW_; }
    int GetViewHeight() const { return viewH_; }
    void SetMetrics(const int widths[256], int lineHeight, int aveCharWidth);
    int GetLineHeight() const { return lineHeight_; }
    int GetAveCharWidth() const { return aveWidth_; }
    int GetByteWidth(int byte) const { return byteWidth(byte & 0xFF); }
    void SetTabStops(int dialogUnits);                 // one stop every dialogUnits; 0 or less = the default
    int GetTabWidth() const;                           // pixels between tab stops
    int GetMaxLineWidth() const { return maxWidth_; }  // at least the widest line's width
    int Advance(int byte, int x) const;  // width of a byte drawn x pixels from the start of its line

    // Client coordinates.
    int PosFromPoint(int x, int y) const;  // nearest character boundary
    POINT PointFromPos(int pos) const;     // top left of the caret placed before pos
    POINT GetCaretPoint() const { return PointFromPos(caret_); }
    int XOfPos(int pos) const;                                  // pixels from the start of pos's line to pos
    void GetVisibleRange(int& firstLine, int& lastLine) const;  // lines at least partly shown
    RECT LinesRect(int firstLine, int lastLine) const;  // client rectangle of lines, as in editChanged

    // Drawing freeze (WM_SETREDRAW): while off, repaint notifications are gathered and sent once
    // when it is turned on again.
    void SetRedraw(bool on);
    bool IsRedrawOn() const { return redraw_; }

    // Locked text: LocalLock(GetHandle()) gives the whole text, contiguous and NUL-terminated,
    // indexed by positions. The pointer stays valid until the matching LocalUnlock.
    HLOCAL GetHandle() { return static_cast<HLOCAL>(static_cast<LocalBuffer*>(this)); }
    int GetLockCount() const { return locks_; }
    char* lockBuffer() override;
    void unlockBuffer() override;

private:
    enum class UndoMode { None, NewUnit, Typing };
    struct UndoRecord {
        bool valid = false;
        bool typing = false;  // open for more typing at pos + inserted.size()
        int pos = 0;
        std::string removed;
        std::string inserted;
    };

    // Text storage: a gap buffer of fixed capacity.
    int byteAt(int pos) const {
        return static_cast<unsigned char>(pos < gapStart_ ? buf_[pos] : buf_[pos + gapEnd_ - gapStart_]);
    }
    void moveGap(int pos) const;
    void closeGap() const;  // gap to the end, NUL after the text
    void copyOut(int start, int end, char* out) const;
    std::string textRange(int start, int end) const;

    // Line index: starts of lines with a gap; entries after the gap hold (length - start), so an
    // edit changes no entry after it.
    int lineCount() const { return lgStart_ + static_cast<int>(lines_.size()) - lgEnd_; }
    int lineStart(int line) const {
        return line < lgStart_ ? lines_[line] : len_ - lines_[line - lgStart_ + lgEnd_];
    }
    int lineEnd(int line) const;  // position after the line's last byte, before its CR LF
    int lineOf(int pos) const;
    void moveLineGap(int index);
    void rebuildLines();

    bool isCrLf(int pos) const {
        return pos >= 0 && pos + 1 < len_ && byteAt(pos) == '\r' && byteAt(pos + 1) == '\n';
    }
    int clampPos(int pos) const { return pos < 0 ? 0 : (pos > len_ ? len_ : pos); }

    // The one path of every change of the text.
    bool replace(int pos, int delLen, const char* text, int insLen, UndoMode mode);
    bool replaceSelection(const char* text, int insLen, UndoMode mode);
    void typeBytes(const char* text, int n);
    void backspace();
    void deleteForward();
    bool userMayEdit();
    bool typingContinues() const;

    // Selection and view.
    void select(int anchor, int caret, bool keepGoal = false);
    void notifySelection(int oldAnchor, int oldCaret);
    void ensureCaretVisible();
    void setFirst(int line);
    void setHOffset(int px);
    int widthOfLine(int line) const;
    int widthBetween(int start, int end) const;  // pixels of [start, end) within one line
    int posInLine(int line, int x) const;
    int wordLeft(int pos) const;
    int wordRight(int pos) const;
    // UTF-8: the well-formed sequence at pos within [pos, end) (its length, 0 for none), and
    // where the character ending at pos starts.
    int decodeAt(int pos, int end, unsigned* cp) const;
    int sequenceStartBefore(int pos) const;
    bool combiningAt(int pos, int end, int* length) const;
    // Width of the character at p drawn x pixels into its line, and its length in bytes.
    int charAdvance(int p, int end, int x, int* length) const;
    int utf8WidthBetween(int start, int end) const;
    // What held it, and what was not done with it.
    void refusePaste(unsigned codePoint, const char* source = "the clipboard", const char* verb = "pasted");
    void recomputeMaxWidth();

    void onKeyDown(UINT vk);
    void onChar(UINT ch);
    void onMouse(UINT message, UINT flags, int x, int y);

    // Notifications.
    void changed(int firstLine, int lastLine);
    void scrolled();
    void caretMoved();
    void notify(UINT code);
    void replacing(int pos, int removedLen, int insertedLen);
    void replaced(int pos, int removedLen, int insertedLen);

    mutable std::vector<char> buf_;
    mutable int gapStart_ = 0;
    mutable int gapEnd_ = 0;
    int len_ = 0;
    std::vector<int> lines_;
    int lgStart_ = 0;
    int lgEnd_ = 0;

    int anchor_ = 0;
    int caret_ = 0;
    int goalX_ = -1;  // remembered x of vertical moves; -1 = none
    bool dragging_ = false;

    UndoRecord undo_;
    bool modified_ = false;
    bool readOnly_ = false;
    int limit_ = kMaxText;
    int locks_ = 0;

    bool utf8_ = false;
    void forgetCharWidths();
    mutable std::vector<std::unique_ptr<short[]>> widthPages_;  // CharWidth by code point, 256 a page
    mutable short twoByteWidths_[30 * 64];  // of U+0080..U+07FF by their two bytes, -1 unknown

    // By byte; kOpenWidth until the view has been asked (measureByte). The inner loops of layout
    // add them up unchecked: a sum of kOpenWidth or more holds an open width (a line has fewer
    // than 2^15 bytes, none wider than kMaxByteWidth).
    static constexpr int kMaxByteWidth = 4096;
    static constexpr long long kOpenWidth = 1LL << 40;
    mutable long long widths_[256];
    int byteWidth(int b) const {
        const long long w = widths_[b];
        return w != kOpenWidth ? static_cast<int>(w) : measureByte(b);
    }
    int measureByte(int b) const;
    bool measureBytes(int start, int end) const;  // the open widths in [start, end); false: none
    int lineHeight_ = 16;
    int aveWidth_ = 8;
    int tabStops_ = kDefaultTabStops;
    int viewW_ = 640;
    int viewH_ = 400;
    int first_ = 0;
    int hOffset_ = 0;
    int maxWidth_ = 0;

    bool redraw_ = true;
    bool pendingAll_ = false;
    int pendingFirst_ = -1;  // -1 = no lines gathered
    int pendingLast_ = -1;   // INT_MAX = to the end
    bool pendingScroll_ = false;
    bool pendingCaret_ = false;

    EditControlOwner* owner_ = nullptr;
    EditControlOwner* view_ = nullptr;
};
