// What assistive technologies are told: the edit view's text as characters, its caret,
// selection, character extents and editing, the events of its changes; the main window as a
// frame, the status row's panels, the menus with their names and key bindings, and the names
// of the dialogs' controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/edit_view_accessible.h"
#include "platform/menu.h"
#include "platform/menu_accessible.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "resources/command_ids.h"
#include "search/replace_dialog.h"
#include "support/chunked_text.h"
#include "support/main_fixture.h"

namespace {

QWidget* widget(HWND h) { return platform::widgetOf(h); }

// An event told of the edit view, as the sink received it.
struct Told {
    // Defaults stand for what an event does not carry. Equality compares each field, so an
    // expected event must leave the others at these values too.
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1;
    QString removed = {};
    QString inserted = {};
    int start = -1, end = -1;  // of a selection

    bool operator==(const Told& o) const {
        return type == o.type && position == o.position && removed == o.removed && inserted == o.inserted &&
               start == o.start && end == o.end;
    }
};

// Lets gtest print both lists when a comparison fails; the type shows as its number in
// QAccessible::Event.
std::ostream& operator<<(std::ostream& os, const Told& t) {
    return os << "{" << static_cast<int>(t.type) << " at " << t.position << " -\"" << t.removed.toStdString()
              << "\" +\"" << t.inserted.toStdString() << "\" [" << t.start << "," << t.end << ")}";
}

// Builders for the expected events. Positions and texts are in UTF-16 units as an assistive
// technology sees them, so a CR LF is the one character "\n".
Told inserted(int at, const QString& text) { return {QAccessible::TextInserted, at, {}, text}; }
Told removed(int at, const QString& text) { return {QAccessible::TextRemoved, at, text, {}}; }
Told updated(int at, const QString& was, const QString& now) {
    return {QAccessible::TextUpdated, at, was, now};
}
Told caretAt(int at) { return {QAccessible::TextCaretMoved, at}; }
Told selected(int start, int end) { return {QAccessible::TextSelectionChanged, -1, {}, {}, start, end}; }

// Gives the tests both sides of the view: model() for the bytes the editor holds and textIface()
// for the characters told outside. A test sets its text with show(), calls listen() once the setup
// is done, acts, and compares told with the events it expects.
class Accessibility : public MainWindowFixture {
protected:
    void TearDown() override {
        // The sink holds this fixture and reads ed, so it must go before the base class deletes
        // the program; events of the closing window would otherwise reach it.
        edit_view_accessible_test::listen(nullptr);
        MainWindowFixture::TearDown();
    }

    EditControl& model() { return ed->Model(); }
    QAccessibleInterface* view() {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(ed->View());
        // ASSERT cannot be used in a method that returns a value, so a missing interface is noted
        // here and handed on as null.
        EXPECT_NE(i, nullptr);
        return i;
    }
    QAccessibleTextInterface* textIface() {
        QAccessibleTextInterface* t = view()->textInterface();
        EXPECT_NE(t, nullptr);
        return t;
    }
    // The control's bytes, in UTF-8 or as Windows-1252, with the caret at the "|" when given.
    void show(const std::string& marked, bool utf8) {
        // setText would start the program as well, but the encoding has to be set first and needs
        // the editor. Setting it before the text has the bytes read in that encoding from the
        // start.
        if (!ed) start();
        model().SetUtf8(utf8);
        setText(marked);
    }
    // From now on, the events the view tells.
    void listen() {
        told.clear();
        // Each event is cast to the class that belongs to its type. A type without a case is still
        // recorded, with default fields, so that an unexpected event makes the comparison of the
        // lists fail.
        edit_view_accessible_test::listen([this](QAccessibleEvent* e) {
            Told t{e->type()};
            switch (e->type()) {
                case QAccessible::TextInserted: {
                    auto* i = static_cast<QAccessibleTextInsertEvent*>(e);
                    t.position = i->changePosition();
                    t.inserted = i->textInserted();
                    break;
                }
                case QAccessible::TextRemoved: {
                    auto* r = static_cast<QAccessibleTextRemoveEvent*>(e);
                    t.position = r->changePosition();
                    t.removed = r->textRemoved();
                    break;
                }
                case QAccessible::TextUpdated: {
                    auto* u = static_cast<QAccessibleTextUpdateEvent*>(e);
                    t.position = u->changePosition();
                    t.removed = u->textRemoved();
                    t.inserted = u->textInserted();
                    break;
                }
                case QAccessible::TextCaretMoved:
                    t.position = static_cast<QAccessibleTextCursorEvent*>(e)->cursorPosition();
                    break;
                case QAccessible::TextSelectionChanged: {
                    auto* s = static_cast<QAccessibleTextSelectionEvent*>(e);
                    t.start = s->selectionStart();
                    t.end = s->selectionEnd();
                    break;
                }
                default:
                    break;
            }
            EXPECT_EQ(e->object(), ed->View());
            told.push_back(t);
        });
    }
    std::vector<Told> told;
};

// ---------------------------------------------------------------------------------------------
// The text as characters

struct TextCase {
    // The name becomes part of the test's name unchanged, so it must be unique and made of
    // letters, digits and underscores. The bytes pass through setText, which would take |, [ and ]
    // as marks, and they end at the first zero byte.
    const char* name;
    const char* bytes;
    bool utf8;
    const char16_t* shown;
};

class TextTable : public Accessibility, public ::testing::WithParamInterface<TextCase> {};

// The whole text, its length, every part of it, and the caret at every unit boundary: set
// through the interface, it lands on the byte the characters before it end at.
TEST_P(TextTable, CharactersOffsetsAndTheCaret) {
    const TextCase& c = GetParam();
    show(c.bytes, c.utf8);
    const QString want = QString::fromUtf16(c.shown);
    QAccessibleTextInterface* t = textIface();
    EXPECT_EQ(t->characterCount(), want.size());
    EXPECT_EQ(t->text(0, t->characterCount()), want);
    EXPECT_EQ(t->text(0, -1), want);
    for (int from = 0; from < want.size(); ++from) {
        // A character beyond the Basic Multilingual Plane is two units, never cut in two.
        const int n = want[from].isHighSurrogate() ? 2 : 1;
        EXPECT_EQ(t->text(from, from + n), want.mid(from, n)) << "unit " << from;
        // Steps over the low half of a pair. In "a", U+1F600, "b" the units read are 0, then 1 and
        // 2 together, then 3.
        from += n - 1;
    }
    int bytes = 0;
    for (int u = 0; u <= want.size(); ++u) {
        if (u > 0 && want[u - 1].isHighSurrogate()) continue;  // inside a character
        t->setCursorPosition(u);
        EXPECT_EQ(t->cursorPosition(), u);
        EXPECT_EQ(model().GetCaret(), bytes) << "unit " << u;
        if (u < want.size()) {
            const char16_t ch = want[u].unicode();
            // Both halves of a pair are needed to get the four bytes of its UTF-8 form; one half
            // alone is not a character.
            const QString one =
                QString(want[u]) + (want[u].isHighSurrogate() ? QString(want[u + 1]) : QString());
            // A "\n" shown is a CR LF, two bytes, since a lone LF shows as U+240A. U+FFFD stands
            // for one stray byte and not for its own three-byte form. Rows with marks for lone CR,
            // LF or control bytes are Windows-1252, where each character but a line end is one
            // byte.
            if (ch == '\n')
                bytes += 2;
            else if (c.utf8 && ch >= 0x80 && ch != 0xFFFD)
                bytes += static_cast<int>(one.toUtf8().size());
            else
                bytes += 1;
        }
    }
}

// In "a\r\r\nb" the first CR is alone and gets a mark, while the second pairs with the LF: five
// bytes, four units. Some literals are split because a hexadecimal escape takes in each hex digit
// that follows, and "\x80b" would be read as one number.
const TextCase kTexts[] = {
    {"crlf_is_one_new_line", "ab\r\ncd\r\n", false, u"ab\ncd\n"},
    {"lone_cr_and_lf_are_marks", "a\rb\nc", false, u"a\u240Db\u240Ac"},
    {"cr_before_a_line_end", "a\r\r\nb", false, u"a\u240D\nb"},
    {"tab_and_control_bytes", "\tx\x01\x7f", false, u"\tx\u2401\u2421"},
    {"windows_1252_bytes", "\x80\xe9\r\n", false, u"\u20AC\u00E9\n"},
    {"utf8_characters", "\xc3\xa9\r\n\xe2\x82\xac", true, u"\u00E9\n\u20AC"},
    {"utf8_beyond_the_plane",
     "a\xf0\x9f\x98\x80"
     "b",
     true, u"a\U0001F600b"},
    {"utf8_combining_mark", "e\xcc\x81x", true, u"e\u0301x"},
    {"utf8_stray_byte",
     "a\x80"
     "b",
     true, u"a\uFFFDb"},
    {"empty", "", true, u""},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextTable, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Accessibility, TheViewIsAnEditableMultiLineText) {
    show("ab", true);
    QAccessibleInterface* v = view();
    EXPECT_EQ(v->role(), QAccessible::EditableText);
    EXPECT_TRUE(v->state().multiLine);
    EXPECT_TRUE(v->state().editable);
    EXPECT_FALSE(v->state().readOnly);
    EXPECT_NE(v->editableTextInterface(), nullptr);
    // The same interface is asked again after the change, so a state kept from the first query
    // would fail here.
    model().SetReadOnly(true);
    EXPECT_TRUE(v->state().readOnly);
    EXPECT_FALSE(v->state().editable);
}

TEST_F(Accessibility, SelectionIsReadAndSetInCharacters) {
    show(
        "\xc3\xa9"
        "b\r\n[cd]e",
        true);  // units: é b \n c d e
    QAccessibleTextInterface* t = textIface();
    ASSERT_EQ(t->selectionCount(), 1);
    int s = -1, e = -1;
    t->selection(0, &s, &e);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(t->cursorPosition(), 5);

    t->setSelection(0, 1, 4);
    int lo, hi;
    model().GetSelection(lo, hi);
    EXPECT_EQ(lo, 2);
    EXPECT_EQ(hi, 6);
    EXPECT_EQ(model().GetCaret(), 6);

    // The ends come in falling order, and the caret goes to the second one. GetSelection still
    // gives the lower end first, so the caret has to be checked apart.
    t->addSelection(4, 0);  // the caret at the start
    model().GetSelection(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 6);
    EXPECT_EQ(model().GetCaret(), 0);

    // Removing the selection keeps the caret, which is at 0 here, and selection() then answers an
    // empty range there.
    t->removeSelection(0);
    EXPECT_EQ(t->selectionCount(), 0);
    t->selection(0, &s, &e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(model().GetCaret(), 0);
}

// A point inside a character's box gives the character's offset back, on every line.
TEST_F(Accessibility, CharacterExtentsAndTheOffsetAtAPoint) {
    show(
        "ab\tc\r\n\xe2\x82\xac"
        "d\r\n",
        true);
    // A fixed size keeps both lines in view and leaves room to the right of them for the point
    // tried below.
    ed->View()->resize(300, 200);
    QAccessibleTextInterface* t = textIface();
    const QString all = t->text(0, -1);
    ASSERT_EQ(all, QString::fromUtf16(u"ab\tc\n\u20ACd\n"));
    QRect previous;
    for (int u = 0; u < all.size(); ++u) {
        const QRect r = t->characterRect(u);
        ASSERT_FALSE(r.isEmpty()) << "unit " << u;
        EXPECT_EQ(r.height(), model().GetLineHeight());
        if (all[u] != '\n') {
            EXPECT_EQ(t->offsetAtPoint(r.center()), u) << "unit " << u;
        }
        if (u > 0 && all[u - 1] != '\n') {
            // QRect::right() is the last pixel inside the box, so boxes that touch without a gap
            // or an overlap differ by one. The first character of a line has no neighbour to its
            // left and is left out.
            EXPECT_EQ(r.left(), previous.right() + 1) << "unit " << u;
        }
        previous = r;
    }
    // The tab's box reaches to its stop.
    EXPECT_EQ(t->characterRect(2).width(), model().XOfPos(3) - model().XOfPos(2));
    // Right of a line's end: its line end; outside the text: none.
    const QRect end = t->characterRect(4);
    // Unit 4 is the first line's end; 60 pixels further right there is no character, and the line
    // end still answers.
    EXPECT_EQ(t->offsetAtPoint(end.center() + QPoint(60, 0)), 4);
    // Points are given in screen coordinates, hence the mapping; this one is five pixels left of
    // the view.
    EXPECT_EQ(t->offsetAtPoint(ed->View()->mapToGlobal(QPoint(-5, 5))), -1);
}

TEST_F(Accessibility, EditingThroughTheInterface) {
    show("ab\r\ncd", false);
    QAccessibleEditableTextInterface* e = view()->editableTextInterface();
    ASSERT_NE(e, nullptr);
    // A "\n" given through the interface is stored as CR LF, and the offset 2 counts characters.
    e->insertText(2, QStringLiteral("X\nY"));
    EXPECT_EQ(text(), "abX\r\nY\r\ncd");
    e->deleteText(0, 1);
    EXPECT_EQ(text(), "bX\r\nY\r\ncd");
    e->replaceText(2, 5, QStringLiteral("\u00E9"));  // "\nY\n" by é
    EXPECT_EQ(text(),
              "bX\xe9"
              "cd");
    // A character the text has no byte for changes nothing; nor does anything in a read-only text.
    e->insertText(0, QStringLiteral("\u4E2D"));
    EXPECT_EQ(text(),
              "bX\xe9"
              "cd");
    model().SetReadOnly(true);
    e->deleteText(0, 2);
    e->insertText(0, QStringLiteral("z"));
    EXPECT_EQ(text(),
              "bX\xe9"
              "cd");
}

// ---------------------------------------------------------------------------------------------
// Events

struct EventCase {
    const char* name;
    const char* before;  // "|" the caret, "[...]" a selection
    bool utf8;
    const char* keys;  // typed in INSERT mode; "" for the edit below
    std::vector<Told> want;
};

class EventTable : public Accessibility, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTable, OnlyTheChangedRangeIsTold) {
    const EventCase& c = GetParam();
    show(c.before, c.utf8);
    // INSERT mode is entered before listening starts, so what the "i" itself causes is not in the
    // list.
    type("i");
    listen();
    type(c.keys);
    // The whole list is compared, order included: the change of the text is told before the
    // caret's move, and an additional event fails the test.
    EXPECT_EQ(told, c.want);
}

// Return tells one "\n" and moves the caret from 2 to 3, although two bytes go in. Typing over a
// selection is one update, not a removal and an insertion, followed by the selection collapsed at
// 2. After U+1F600 the position is 2, its two UTF-16 units, and not its four bytes.
const EventCase kEvents[] = {
    {"a_typed_character", "ab|cd", false, "x", {inserted(2, "x"), caretAt(3)}},
    {"backspace", "ab|cd", false, "\b", {removed(1, "b"), caretAt(1)}},
    {"return", "ab|cd", false, "\r", {inserted(2, "\n"), caretAt(3)}},
    {"backspace_over_a_line_end", "ab\r\n|cd", false, "\b", {removed(2, "\n"), caretAt(2)}},
    {"typed_over_a_selection", "a[bc]d", false, "x", {updated(1, "bc", "x"), selected(2, 2), caretAt(2)}},
    {"a_utf8_character",
     "\xc3\xa9|",
     true,
     "\xe2\x82\xac",
     {inserted(1, QString::fromUtf16(u"\u20AC")), caretAt(2)}},
    {"after_a_character_beyond_the_plane", "\xf0\x9f\x98\x80|", true, "x", {inserted(2, "x"), caretAt(3)}},
};

INSTANTIATE_TEST_SUITE_P(Events, EventTable, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<EventCase>& i) {
                             return std::string(i.param.name);
                         });

// An edit that joins a CR to an LF, or parts them, tells the characters as they were and are.
TEST_F(Accessibility, AnEditAtACrOrLfTellsTheCharactersAround) {
    show("a\rX\nb", false);
    listen();
    // Taking out the X at byte 2 brings the CR and the LF together. Both had marks of their own
    // and now form one line end, so three characters are told as replaced by "\n" although one
    // byte went.
    model().DeleteSubText(2, 3);
    ASSERT_EQ(text(), "a\r\nb");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], updated(1, QString::fromUtf16(u"\u240DX\u240A"), "\n"));
    told.clear();
    // Byte 2 lies between the CR and the LF, inside what is told as one character, so the position
    // is set on the model in bytes. The first event is checked here; those of the caret may
    // follow.
    model().SetSelection(2, 2);
    model().Insert("Y");  // between the CR and the LF
    ASSERT_EQ(text(), "a\rY\nb");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], updated(1, "\n", QString::fromUtf16(u"\u240DY\u240A")));
}

// A new text is told as the part that differs from the old.
TEST_F(Accessibility, ANewTextTellsWhatDiffers) {
    show("one\r\ntwo", false);
    listen();
    model().SetText("one\r\nten");
    ASSERT_FALSE(told.empty());
    // Both texts begin with "one\nt", five units, and have no common end, so the difference is
    // "wo" against "en" at 5.
    EXPECT_EQ(told[0], updated(5, "wo", "en"));
}

TEST_F(Accessibility, CaretMovesAndSelectionsAreTold) {
    show("ab\r\n|cd", false);
    type("i");
    listen();
    // The caret starts at unit 3. Right moves it to 4, with no selection to tell. Shift+Right
    // selects 4 to 5; Left then collapses that to its start, told as the empty selection at 4 and
    // a caret at 4. Shift+Home selects back to the line's start at 3.
    key(VK_RIGHT);
    key(VK_RIGHT, true);
    key(VK_LEFT);
    key(VK_HOME, true);
    EXPECT_EQ(told, (std::vector<Told>{caretAt(4), selected(4, 5), caretAt(5), selected(4, 4), caretAt(4),
                                       selected(3, 4), caretAt(3)}));
}

// While an assistive technology listens, the offsets are counted from the last line seen: moves
// and edits up and down a text keep them true.
TEST_F(Accessibility, OffsetsStayTrueAcrossLinesAndEdits) {
    // Lines with characters of two, three and four bytes make byte and unit offsets drift apart:
    // the caret starts at byte 25, which is unit 19.
    show("\xc3\xa9 one\r\n\xf0\x9f\x98\x80 two\r\nthree\r\n|four \xe2\x82\xac\r\nfive", true);
    type("i");
    listen();
    // The units before the caret, from the bytes: a CR LF is one, UTF-8 as UTF-16.
    auto expected = [this]() {
        std::string before = text().substr(0, static_cast<size_t>(caret()));
        // Each pass takes out one CR, so the search ends when no pair is left.
        for (size_t at; (at = before.find("\r\n")) != std::string::npos;) before.replace(at, 2, "\n");
        return static_cast<int>(QString::fromUtf8(before.c_str()).size());
    };
    // Each step must move the caret, as the loop below demands a caret event from it. The \b after
    // Home joins two lines and the \r parts them again, so that line counts change above and below
    // the last line seen.
    const std::vector<std::function<void()>> steps = {
        [this] { key(VK_UP); },       [this] { key(VK_UP); },   [this] { key(VK_END); },
        [this] { type("x"); },        [this] { key(VK_DOWN); }, [this] { key(VK_DOWN); },
        [this] { key(VK_HOME); },     [this] { type("\b"); },   [this] { type("\r"); },
        [this] { type("\xc3\xa9"); }, [this] { key(VK_UP); },   [this] { key(VK_DOWN); },
        [this] { key(VK_DOWN); },     [this] { key(VK_END); },  [this] { type("\b"); },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // Cleared before each step, so that a caret event left from an earlier one cannot satisfy
        // the check.
        told.clear();
        steps[i]();
        SCOPED_TRACE("step " + std::to_string(i) + ": " + marked());
        EXPECT_EQ(textIface()->cursorPosition(), expected());
        bool moved = false;
        for (const Told& t : told)
            if (t.type == QAccessible::TextCaretMoved) {
                EXPECT_EQ(t.position, expected());
                moved = true;
            }
        EXPECT_TRUE(moved);
        // Each CR in this text belongs to a CR LF, so the units are the UTF-16 length less the
        // number of CRs.
        EXPECT_EQ(textIface()->characterCount(),
                  QString::fromUtf8(text().c_str()).size() -
                      QString::fromUtf8(text().c_str()).count(QLatin1Char('\r')));
    }
}

// Without a listener nothing is told, and the caret and the text are read only when asked.
TEST_F(Accessibility, NothingIsToldWhileNoneListens) {
    show("ab|cd", false);
    // The sink is set and then taken away, so the test covers a listener that has left as well as
    // the list staying empty.
    listen();
    edit_view_accessible_test::listen(nullptr);
    type("ix\b");
    key(VK_RIGHT);
    EXPECT_TRUE(told.empty());
}

// ---------------------------------------------------------------------------------------------
// The window, the status row and the menus

TEST_F(Accessibility, TheMainWindowIsAFrameNamedByItsCaption) {
    start();
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(widget(win->HWindow));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), caption());
}

TEST_F(Accessibility, TheStatusPanelsAreStatusBarsNamedByTheirText) {
    start();
    // The interface is queried anew at each call, so the names after a change of mode are those
    // the panel gives at that moment.
    auto panel = [](d_canvas* c) { return QAccessible::queryAccessibleInterface(widget(c->HWindow)); };
    for (d_canvas* c : {win->chunk_canvas, win->encoding_canvas, win->line_end_canvas, win->mode_canvas})
        EXPECT_EQ(panel(c)->role(), QAccessible::StatusBar);
    EXPECT_EQ(panel(win->mode_canvas)->text(QAccessible::Name), QStringLiteral("Command"));
    EXPECT_EQ(panel(win->encoding_canvas)->text(QAccessible::Name), QStringLiteral("UTF-8"));
    EXPECT_EQ(panel(win->line_end_canvas)->text(QAccessible::Name), QStringLiteral("LF"));
    // The text is not split into chunks here, so the chunk panel is blank and its name is empty.
    EXPECT_EQ(panel(win->chunk_canvas)->text(QAccessible::Name), QString());
    type("i");
    EXPECT_EQ(panel(win->mode_canvas)->text(QAccessible::Name), QStringLiteral("Insert"));
    escape();
    EXPECT_EQ(panel(win->mode_canvas)->text(QAccessible::Name), QStringLiteral("Command"));
}

TEST_F(Accessibility, TheChunkPanelSaysWhichChunkOfHowMany) {
    // make_split_file uses ed as it is and does not start the program itself.
    start();
    make_split_file(ed, {"a\r\n", "b\r\n", "c\r\n", "d\r\n"});
    ASSERT_EQ(ed->load_chunk(1), 1);
    // The chunk's text is loaded and its number set before indicate_chunk, which has to come last
    // for the panel to show chunk 1. The name told differs from the text shown: it is worded to be
    // read aloud.
    EditorTestAccess::set_current_chunk(*ed, 1);
    win->indicate_chunk();
    ASSERT_EQ(chunkIndicator(), "Memory chunk (0-3):  1");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(widget(win->chunk_canvas->HWindow))->text(QAccessible::Name),
        QStringLiteral("Memory chunk 1 of 0 to 3"));
}

QStringList namesOf(QAccessibleInterface* i) {
    QStringList out;
    for (int k = 0; k < i->childCount(); ++k) out << i->child(k)->text(QAccessible::Name);
    return out;
}

// Help among the others, after the system menu's button; each menu item holds its popup.
TEST_F(Accessibility, TheMenuBarHoldsEveryMenu) {
    start();
    QMenuBar* bar = widget(win->HWindow)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->role(), QAccessible::MenuBar);
    EXPECT_EQ(namesOf(b), (QStringList{"System menu", "File", "Edit", "Action", "Options", "Help"}));
    EXPECT_EQ(b->child(0)->role(), QAccessible::Button);
    // Child 0 is the system menu's button, which has another role and is checked above, so the
    // menus begin at 1.
    for (int k = 1; k < b->childCount(); ++k) {
        QAccessibleInterface* item = b->child(k);
        SCOPED_TRACE(item->text(QAccessible::Name).toStdString());
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->parent(), b);
        EXPECT_EQ(b->indexOfChild(item), k);
        ASSERT_EQ(item->childCount(), 1);
        EXPECT_EQ(item->child(0)->role(), QAccessible::PopupMenu);
        EXPECT_EQ(item->child(0)->text(QAccessible::Name), item->text(QAccessible::Name));
        // The expected key is built from the name's first letter, as Alt+F for File, so this holds
        // while each menu of the bar is opened by its first letter.
        EXPECT_EQ(item->text(QAccessible::Accelerator),
                  QStringLiteral("Alt+") + item->text(QAccessible::Name).left(1));
    }
    // Help where it shows, at the right end.
    const QRect help = b->child(b->childCount() - 1)->rect();
    EXPECT_GT(help.left(), b->child(b->childCount() - 2)->rect().right());
    // The gap between Help and the bar's right end may be at most about the width of Help itself.
    EXPECT_GE(help.right(), b->rect().right() - help.width());
    EXPECT_LE(help.right(), b->rect().right());
}

struct ItemCase {
    int menu;  // position in the bar
    const char* name;
    const char* key;  // the key binding, "" for none
};

// The items of the opened menus: names without the spaces and the reminder, a key reminder given
// as the key binding.
TEST_F(Accessibility, MenuItemsAreNamedAndGiveTheirKeys) {
    start();
    const ItemCase items[] = {
        {0, "New File...", ""},
        {0, "Exit", ""},
        {1, "Copy Selection", ""},
        {2, "Command Mode", "Esc"},
        {2, "Insert Mode", ""},
        {2, "Top of Chunk", "Ctrl+Home"},
        {2, "Bottom of Chunk", "Ctrl+End"},
        {3, "Font...", ""},
        {4, "Contents...", "F1"},
    };
    QMenuBar* bar = widget(win->HWindow)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(bar);
    QList<QMenu*> menus;
    // Items that hold a popup are collected and the system button is passed over, so menus[0] is
    // File although it is child 1 of the bar. The size check after the loop guards these
    // positions, which the table above relies on.
    for (int k = 0; k < b->childCount(); ++k)
        if (b->child(k)->childCount() == 1) menus << qobject_cast<QMenu*>(b->child(k)->child(0)->object());
    ASSERT_EQ(menus.size(), 5);
    // qobject_cast gives null for an object that is no QMenu, which must not reach the popup call
    // below.
    ASSERT_FALSE(menus.contains(nullptr));
    for (const ItemCase& c : items) {
        SCOPED_TRACE(c.name);
        QMenu* m = menus[c.menu];
        // The menu is opened and its messages run before its items are read, so they are seen in
        // the state a user would find.
        m->popup(QPoint(0, 0));
        PumpMessages();
        QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(m);
        QAccessibleInterface* found = nullptr;
        for (int k = 0; k < popup->childCount(); ++k)
            if (popup->child(k)->text(QAccessible::Name) == QString::fromUtf8(c.name))
                found = popup->child(k);
        ASSERT_NE(found, nullptr) << namesOf(popup).join(", ").toStdString();
        EXPECT_EQ(found->parent(), popup);
        ASSERT_NE(found->actionInterface(), nullptr);
        // The bindings come as a list. Joined, an empty list equals the "" of the table, and a
        // second key would show in the failure.
        const QStringList keys =
            found->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(keys.join(";").toStdString(), c.key);
        m->hide();
    }
    // The check mark is told.
    QMenu* action = menus[2];
    // A fresh start is in command mode, so that item carries the check mark. The loop would pass
    // silently without the item, but the table above has already found it in this menu.
    action->popup(QPoint(0, 0));
    PumpMessages();
    QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(action);
    for (int k = 0; k < popup->childCount(); ++k) {
        QAccessibleInterface* item = popup->child(k);
        if (item->text(QAccessible::Name) == QStringLiteral("Command Mode")) {
            EXPECT_TRUE(item->state().checkable);
            EXPECT_TRUE(item->state().checked);
        }
    }
    action->hide();
}

struct NameCase {
    const char* text;
    const char* name;
    const char* key;
};

// The part after the tab is a reminder and leaves the name; a single & marks the letter to press
// and goes too, while && stays as one &. A caret before a key name is read as Ctrl, so "^Home"
// gives "Ctrl+Home". Reminders of keys typed in the text, such as "yy", "/" or "F", give no key
// binding, while "F1" does.
TEST(MenuItemNames, WithoutMarksSpacesAndReminders) {
    const NameCase cases[] = {
        {"  &File", "File", ""},
        {" &New File...    \t:e", "New File...", ""},
        {"&Contents...\tF1", "Contents...", "F1"},
        {"&Top of Chunk\t^Home", "Top of Chunk", "Ctrl+Home"},
        {"&Bottom of Chunk\t^End", "Bottom of Chunk", "Ctrl+End"},
        {"&Command Mode\tEsc", "Command Mode", "Esc"},
        {"&Close\tAlt+F4", "Close", "Alt+F4"},
        {"&Font...\tF", "Font...", ""},
        {"&Copy Selection\tyy", "Copy Selection", ""},
        {"Foreward &Search...\t/", "Foreward Search...", ""},
        {"P&revious Search\tN", "Previous Search", ""},
        {"Fish && &Chips", "Fish & Chips", ""},
        {"&Save   \t:w", "Save", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(menu_accessible::itemName(QString::fromUtf8(c.text)).toStdString(), c.name);
        EXPECT_EQ(menu_accessible::itemKey(QString::fromUtf8(c.text)).toStdString(), c.key);
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs

// Every control has a name, without spaces around it.
void expectNamed(QWidget* dialog) {
    // Counted so that a dialog in which no control was found fails instead of passing unchecked.
    int controls = 0;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // findChildren goes through the whole tree and returns containers as well; edit lines,
        // buttons and labels are what must have a name.
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w))
            continue;
        ++controls;
        const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " at " << w->x() << "," << w->y();
        EXPECT_EQ(name, name.trimmed());
    }
    EXPECT_GT(controls, 0);
}

TEST_F(Accessibility, TheSearchAndReplaceControlsAreNamed) {
    start();
    HWND d = openReplaceAll("a", "b");
    ASSERT_NE(d, nullptr);
    expectNamed(widget(d));
    auto name = [d](int id) {
        return QAccessible::queryAccessibleInterface(widget(GetDlgItem(d, id)))->text(QAccessible::Name);
    };
    EXPECT_EQ(name(ID_SR_SEARCH), QStringLiteral("Search for:"));
    EXPECT_EQ(name(ID_SR_REPLACE), QStringLiteral("Replace with:"));
    EXPECT_EQ(name(ID_SR_STATUS), QStringLiteral("Status"));
    // This button has no text at first, so its name cannot come from what it shows.
    EXPECT_EQ(name(ID_SR_NO), QStringLiteral("Stop"));
    EXPECT_EQ(name(ID_SR_BEGIN), QStringLiteral("Begin"));
    // The box drawn around the two check boxes groups them.
    QFrame* box = nullptr;
    // QLabel is itself a QFrame and would be found as well; comparing the meta object keeps plain
    // frames and leaves out derived classes.
    for (QFrame* f : widget(d)->findChildren<QFrame*>())
        if (f->metaObject() == &QFrame::staticMetaObject) box = f;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::Grouping);
    // The blank button is called by its text while it has one.
    SetDlgItemText(d, ID_SR_NO, "&No");
    EXPECT_EQ(name(ID_SR_NO), QStringLiteral("No"));
    SetDlgItemText(d, ID_SR_NO, "");
    EXPECT_EQ(name(ID_SR_NO), QStringLiteral("Stop"));
}

TEST_F(Accessibility, TheSettingsControlsAreNamed) {
    start();
    bool ran = false;
    // The callback is handed over before the menu item opens the dialog, because the checks have
    // to run while it is up. Its answer, IDCANCEL, closes the dialog without taking over settings.
    ui->dialog([&ran](HWND d) {
        ran = true;
        expectNamed(widget(d));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(widget(GetDlgItem(d, 151)))->text(QAccessible::Name),
                  QStringLiteral("Working Directory:"));
        return IDCANCEL;
    });
    menu(CM_SETTINGS);
    PumpMessages();
    // Without this flag a dialog that did not open would skip the checks in the callback and the
    // test would still pass.
    EXPECT_TRUE(ran);
}

}  // namespace
