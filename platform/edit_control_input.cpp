// The edit control's keystroke, mouse and message handling.
#include <algorithm>
#include <cstring>

#include "platform/edit_control.h"
#include "platform/edit_control_impl.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/utf8.h"

using namespace edit_control_impl;

namespace {
// Translates window messages into operations on the text, the selection and the scroll position.
// HandleMessage unpacks the message words and either calls a public method or passes keys,
// characters and mouse events to onKeyDown, onChar and onMouse. Caret movement ends in select,
// while typing goes through userMayEdit, which refuses it in a read-only text, and then to the
// editing helpers. Two members carry state from one message to the next: goalX_, the column of
// vertical moves, and dragging_, set by a button press and needed by the moves and the release
// that follow.
enum : UINT { kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26 };
}  // namespace

// ---------------------------------------------------------------------------------------------
// Keystrokes and mouse

int EditControl::wordRight(int pos) const {
    // A word here is a run of non-blank bytes, punctuation included. From 0 in "ab  cd" the loops
    // stop at 2 and then at 4. A line end stops the move, and a move that starts on a CR LF just
    // crosses it. Blanks and CR LF are ASCII, so a stop never falls inside a UTF-8 sequence.
    if (pos >= len_) return len_;
    if (isCrLf(pos)) return pos + 2;
    int p = pos;
    if (!isBlank(byteAt(p)))
        while (p < len_ && !isBlank(byteAt(p)) && !isCrLf(p)) ++p;
    while (p < len_ && isBlank(byteAt(p))) ++p;
    return p;
}

// Mirrors wordRight: in "ab  cd" the caret goes from 6 to 4, then over the blanks and the word to
// 0.
int EditControl::wordLeft(int pos) const {
    if (pos <= 0) return 0;
    int p = pos;
    while (p > 0 && isBlank(byteAt(p - 1))) --p;
    // Blanks that reach back to the start of the line make that start the stop. If the caret was
    // there already, it crosses the CR LF to the end of the line above.
    if (p >= 2 && isCrLf(p - 2)) return p == pos ? p - 2 : p;
    while (p > 0 && !isBlank(byteAt(p - 1)) && !(p >= 2 && isCrLf(p - 2))) --p;
    return p;
}

void EditControl::onKeyDown(UINT vk) {
    // GetKeyState reports a key held down in the sign bit.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const int c = caret_;
    // Without Shift, Left and Right collapse a selection to its near edge instead of moving on
    // from the caret.
    const int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    int target = c;
    bool keepGoal = false;
    switch (vk) {
        case VK_LEFT:
            if (ctrl)
                target = wordLeft(c);
            else if (!shift && lo != hi)
                target = lo;
            else
                target = PrevCharPos(c);
            break;
        case VK_RIGHT:
            if (ctrl)
                target = wordRight(c);
            else if (!shift && lo != hi)
                target = hi;
            else
                target = NextCharPos(c);
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            // A page is one line less than the view shows, so a line of context remains, and at
            // least 1 so that the key moves in a tiny view.
            int page = std::max(1, GetVisibleLines() - 1);
            int delta = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : vk == VK_PRIOR ? -page : page;
            int line = lineOf(c);
            // The x of the first vertical move is kept for those that follow, so a caret at x 80
            // that passes through a short line returns to 80 on the next long one.
            int x = goalX_ >= 0 ? goalX_ : XOfPos(c);
            int to = std::max(0, std::min(line + delta, lineCount() - 1));
            // The view scrolls by the caret's own distance, which keeps the caret at about the
            // same height in the window.
            if (vk == VK_PRIOR || vk == VK_NEXT) setFirst(first_ + delta);
            // On the first or last line the caret stays where it is instead of jumping to the goal
            // column.
            if (to != line) target = posInLine(to, x);
            goalX_ = x;
            keepGoal = true;
            break;
        }
        case VK_HOME:
            target = ctrl ? 0 : lineStart(lineOf(c));
            break;
        case VK_END:
            target = ctrl ? len_ : lineEnd(lineOf(c));
            break;
        case VK_DELETE:
            if (shift)
                Cut();
            else if (userMayEdit())
                deleteForward();
            // The edit has placed the caret itself; going on to select would put it back at the
            // old position c.
            return;
        case VK_INSERT:
            if (ctrl)
                Copy();
            else if (shift)
                Paste();
            return;
        default:
            return;
    }
    // Shift keeps the anchor, so the selection grows or shrinks; otherwise both ends meet at
    // target.
    select(shift ? anchor_ : target, target, keepGoal);
}

void EditControl::onChar(UINT ch) {
    // From 0x80 up, ch is a code point here and no byte. Smaller values are the same in both kinds
    // of text and share the code below.
    if (utf8_ && ch >= 0x80) {
        char bytes[4];
        int n = ch >= 0xA0 ? Utf8Encode(ch, bytes) : 0;  // the C1 controls type nothing
        // n is tested first, so a character that types nothing does not beep in a read-only text.
        if (n > 0 && userMayEdit()) typeBytes(bytes, n);
        return;
    }
    // Reached with such a value in a Windows-1252 text, where one byte cannot hold it.
    if (ch > 255) return;
    switch (ch) {
        case '\r':
            // Both bytes go in with one call, because a lone CR would not break the line.
            if (userMayEdit()) typeBytes("\r\n", 2);
            return;
        case '\b':
            if (userMayEdit()) backspace();
            return;
        case '\t':
            if (userMayEdit()) typeBytes("\t", 1);
            return;
        // The clipboard keys and undo, as the platform's edit control has them.
        case kCtrlC:
            // Copy changes nothing, so it needs no userMayEdit and works in a read-only text.
            Copy();
            return;
        case kCtrlX:
            if (userMayEdit()) Cut();
            return;
        case kCtrlV:
            if (userMayEdit()) Paste();
            return;
        case kCtrlZ:
            // The key is refused in a read-only text, while EM_UNDO and WM_UNDO reach Undo without
            // this test.
            if (userMayEdit()) Undo();
            return;
        default:
            break;
    }
    // Ignored control codes leave before userMayEdit, so they do not beep either.
    if (ch < 32 || ch == 127) return;
    if (!userMayEdit()) return;
    char b = static_cast<char>(ch);
    typeBytes(&b, 1);
}

// A drag runs from the press, which fixes the anchor, through moves that shift the caret, to the
// release. Moves and releases without a press before them are ignored.
void EditControl::onMouse(UINT message, UINT flags, int x, int y) {
    switch (message) {
        case WM_LBUTTONDOWN: {
            int pos = PosFromPoint(x, y);
            bool extend = (flags & MK_SHIFT) || GetKeyState(VK_SHIFT) < 0;
            select(extend ? anchor_ : pos, pos);
            dragging_ = true;
            break;
        }
        case WM_MOUSEMOVE:
            if (!dragging_) break;
            // A release outside the window may never arrive. The first move without the button
            // ends the drag and leaves the selection as it was.
            if (flags & MK_LBUTTON)
                select(anchor_, PosFromPoint(x, y));
            else
                dragging_ = false;  // released outside
            break;
        case WM_LBUTTONUP:
            if (!dragging_) break;
            select(anchor_, PosFromPoint(x, y));
            dragging_ = false;
            // Offered once the release point is part of the selection, not on each move.
            OfferSelection();
            break;
        case WM_LBUTTONDBLCLK: {
            int pos = PosFromPoint(x, y);
            int line = lineOf(pos);
            int s = lineStart(line), e = lineEnd(line);
            // A click at the end of a line takes the character before it: in "ab cd", pos 5 gives
            // at 4 and selects 3 to 5. On an empty line at falls below s, and just the caret is
            // placed.
            int at = pos < e ? pos : pos - 1;
            if (at < s) {
                select(pos, pos);
            } else {
                int b = byteAt(at);
                // Bytes fall into three classes: word, blank and the rest. Bytes from 128 up count
                // as word bytes, so a UTF-8 sequence is taken whole, and the bounds s and e keep
                // CR LF out.
                auto same = [&](int q) {
                    int v = byteAt(q);
                    return isWordByte(b) ? isWordByte(v)
                           : isBlank(b)  ? isBlank(v)
                                         : (!isWordByte(v) && !isBlank(v));
                };
                int a = at, z = at + 1;
                while (a > s && same(a - 1)) --a;
                while (z < e && same(z)) ++z;
                select(a, z);
            }
            // The first click of the pair set dragging_; left on, the next move would stretch the
            // selected word.
            dragging_ = false;
            OfferSelection();
            break;
        }
        case WM_MBUTTONDOWN:
            PastePrimary(PosFromPoint(x, y));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

LONG EditControl::HandleMessage(TMessage& msg) {
    LONG r = 0;
    switch (msg.Message) {
        case WM_KEYDOWN:
            onKeyDown(msg.WParam);
            break;
        case WM_CHAR:
            onChar(msg.WParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
            // Coordinates are signed, since a drag can go left of or above the client area: 0xFFF6
            // is -10.
            onMouse(msg.Message, msg.WParam, toShort(LOWORD(msg.LParam)), toShort(HIWORD(msg.LParam)));
            break;
        case EM_GETSEL: {
            int s, e;
            GetSelection(s, e);
            r = MAKELONG(s, e);
            break;
        }
        case EM_SETSEL:
            // The sign matters: MAKELONG(0, -1) arrives as 0 and -1 and selects the whole text.
            SetSelection(toShort(LOWORD(msg.LParam)), toShort(HIWORD(msg.LParam)));
            r = TRUE;
            break;
        case EM_LINEINDEX:
            r = GetLineIndex(toShort(msg.WParam));
            break;
        case EM_LINELENGTH:
            // The parameter is a position, not a line, so it is first turned into the line that
            // holds it.
            r = GetLineLength(GetLineFromPos(toShort(msg.WParam)));
            break;
        case EM_LINEFROMCHAR:
            r = GetLineFromPos(toShort(msg.WParam));
            break;
        case EM_GETLINECOUNT:
            r = GetNumLines();
            break;
        case EM_GETMODIFY:
            r = IsModified();
            break;
        case EM_SETMODIFY:
            SetModify(msg.WParam != 0);
            break;
        case EM_REPLACESEL:
            r = Insert(static_cast<const char*>(msg.Handle));
            break;
        case EM_LIMITTEXT:
            SetLimit(static_cast<int>(msg.WParam));
            break;
        case EM_CANUNDO:
            r = CanUndo();
            break;
        case EM_UNDO:
        case WM_UNDO:
            r = Undo();
            break;
        case EM_EMPTYUNDOBUFFER:
            EmptyUndoBuffer();
            break;
        case EM_GETFIRSTVISIBLELINE:
            r = GetFirstVisibleLine();
            break;
        case EM_SETREADONLY:
            SetReadOnly(msg.WParam != 0);
            r = TRUE;
            break;
        case EM_SETTABSTOPS:
            if (msg.WParam == 0)
                SetTabStops(kDefaultTabStops);
            else if (msg.Handle)
                SetTabStops(static_cast<const int*>(msg.Handle)[0]);
            else
                SetTabStops(static_cast<int>(msg.LParam));
            r = TRUE;
            break;
        case EM_LINESCROLL:
            // Lines are in the low word and characters in the high one, the reverse of the order
            // Scroll takes them in.
            Scroll(toShort(HIWORD(msg.LParam)), toShort(LOWORD(msg.LParam)));
            r = TRUE;
            break;
        case EM_SCROLL: {
            int page = std::max(1, GetVisibleLines() - 1);
            int lines = msg.WParam == SB_LINEUP     ? -1
                        : msg.WParam == SB_LINEDOWN ? 1
                        : msg.WParam == SB_PAGEUP   ? -page
                        : msg.WParam == SB_PAGEDOWN ? page
                                                    : 0;
            int before = first_;
            Scroll(0, lines);
            // Answers the lines really moved, not those asked for. Scroll stops at the ends of the
            // text, so a page of 24 lines asked for 10 lines before the last gives 10.
            r = MAKELONG(first_ - before, 1);
            break;
        }
        case EM_GETHANDLE:
            msg.Handle = GetHandle();
            r = 1;
            break;
        case WM_CUT:
            Cut();
            break;
        case WM_COPY:
            Copy();
            break;
        case WM_PASTE:
            Paste();
            break;
        case WM_CLEAR:
            Clear();
            break;
        case WM_SETTEXT:
            r = SetText(static_cast<const char*>(msg.Handle));
            break;
        case WM_GETTEXT:
            r = GetText(static_cast<char*>(msg.Handle), static_cast<int>(msg.WParam));
            break;
        case WM_GETTEXTLENGTH:
            r = GetTextLength();
            break;
        case WM_SETREDRAW:
            SetRedraw(msg.WParam != 0);
            break;
        case WM_MOUSEWHEEL:
            // One notch of 120 away from the user gives -120 / 120 * 3 = -3, three lines up.
            Scroll(0, -static_cast<short>(HIWORD(msg.WParam)) / WHEEL_DELTA * kWheelLines);
            break;
        case WM_VSCROLL: {
            int page = std::max(1, GetVisibleLines() - 1);
            switch (msg.WParam) {
                case SB_LINEUP:
                    Scroll(0, -1);
                    break;
                case SB_LINEDOWN:
                    Scroll(0, 1);
                    break;
                case SB_PAGEUP:
                    Scroll(0, -page);
                    break;
                case SB_PAGEDOWN:
                    Scroll(0, page);
                    break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK:
                    // The thumb position is a line number. It fits a signed word, as a text of
                    // 32767 bytes has at most 16384 lines.
                    setFirst(toShort(LOWORD(msg.LParam)));
                    break;
                case SB_TOP:
                    setFirst(0);
                    break;
                case SB_BOTTOM:
                    // Brings the last line to the top of the view, the furthest the text scrolls.
                    setFirst(lineCount() - 1);
                    break;
                default:
                    break;
            }
            break;
        }
        case WM_HSCROLL: {
            // A page leaves one average character of overlap: 640 - 2 - 8 = 630 pixels by default.
            // A very narrow view still moves by one character.
            int page = std::max(aveWidth_, viewW_ - kLeftMargin - aveWidth_);
            switch (msg.WParam) {
                case SB_LINELEFT:
                    setHOffset(hOffset_ - aveWidth_);
                    break;
                case SB_LINERIGHT:
                    setHOffset(hOffset_ + aveWidth_);
                    break;
                case SB_PAGELEFT:
                    setHOffset(hOffset_ - page);
                    break;
                case SB_PAGERIGHT:
                    setHOffset(hOffset_ + page);
                    break;
                case SB_THUMBPOSITION:
                case SB_THUMBTRACK:
                    // The thumb counts average characters, so 100 means 800 pixels at width 8. It
                    // is read unsigned, unlike the vertical one, so positions above 32767 do not
                    // turn negative.
                    setHOffset(static_cast<WORD>(LOWORD(msg.LParam)) * aveWidth_);
                    break;
                case SB_LEFT:
                    setHOffset(0);
                    break;
                case SB_RIGHT:
                    setHOffset(maxWidth_);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    // Messages not handled above arrive here with r still 0, as do those whose case sets no
    // answer, such as WM_CUT and WM_PASTE.
    msg.Result = r;
    return r;
}
