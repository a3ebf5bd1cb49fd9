// Search: the / ? n N commands and the Edit menu's search items, within the control and across
// the chunks of a split file, the prompt, the remembered pattern and direction, centring of the
// hit, and the failures on the way to another chunk.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "platform/clock.h"
#include "platform/cp1252.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/global_memory.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "search/byte_search.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

const char kLockFailed[] = "Failed to get a lock pointer to a global chunk";
const char kStoreFailed[] =
    "Failed to copy local buffer to global storage when          \ntrying to load new chunk.";

class Search : public EditorFixture {
protected:
    void pattern(const char* p) { std::strcpy(ed->search_pattern, p); }
    void freshUser() {
        ui->beeps = 0;
        ui->boxes.clear();
        ui->prompts.clear();
        ui->waitShown = 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Within the control, through the commands. Each / and ? takes the next answer.

struct CommandCase {
    const char* start;
    const char* keys;
    std::vector<std::string> answers;
    const char* expect;
    int beeps;
};

const CommandCase kCommandCases[] = {
    // Forward starts one byte after the caret: an occurrence at the caret is skipped.
    {"|foo foo", "/", {"foo"}, "foo |foo", 0},
    {"foo |foo", "/", {"foo"}, "foo |foo", 1},
    {"[foo] foo", "/", {"foo"}, "foo |foo", 0},
    {"|x\ny\nzz\nz", "/n", {"z"}, "x\ny\nz|z\nz", 0},
    {"|x\ny\nzz\nz", "/nn", {"z"}, "x\ny\nzz\n|z", 0},
    // Backward finds only hits that end at or before the caret.
    {"foo|x", "?", {"foo"}, "|foox", 0},
    {"fo|ox", "?", {"foo"}, "fo|ox", 1},
    {"foo [foo]", "?", {"foo"}, "|foo foo", 0},
    // Letter case is ignored, Windows-1252 letters included.
    {"|x\nHELLO there", "/", {"hello"}, "x\n|HELLO there", 0},
    {"HELLO |x", "?", {"hello"}, "|HELLO x", 0},
    {"|x \xC9t\xC9", "/", {"\xE9T"}, "x |\xC9t\xC9", 0},
    {"\xC9t\xC9 x|", "?", {"\xE9T\xE9"}, "|\xC9t\xC9 x", 0},
    // n repeats in the prompt's direction, N against it; neither wraps.
    {"|a1 a2 a3", "/n", {"a"}, "a1 a2 |a3", 0},
    {"|a1 a2 a3", "/nN", {"a"}, "a1 |a2 a3", 0},
    {"|a1 a2 a3", "/nn", {"a"}, "a1 a2 |a3", 1},
    {"a1 a2 a3|", "?", {"a"}, "a1 a2 |a3", 0},
    {"a1 a2 a3|", "?n", {"a"}, "a1 |a2 a3", 0},
    {"a1 a2 a3|", "?nN", {"a"}, "a1 a2 |a3", 0},
    {"a1 a2 a3|", "?nnn", {"a"}, "|a1 a2 a3", 1},
    // Forward never spans a line end; backward compares raw bytes and does.
    {"|ab\nab", "/", {"b\r\na"}, "|ab\nab", 1},
    {"ab\nab|", "?", {"b\r\na"}, "a|b\nab", 0},
    // Nothing remembered: n finds nothing; N stays where the backward scan starts, except at the
    // end of the text.
    {"a1 |a2", "n", {}, "a1 |a2", 1},
    {"a1 |a2", "N", {}, "a1 |a2", 0},
    {"a1 a2|", "N", {}, "a1 a2|", 1},
};

TEST_F(Search, CommandsInTheControl) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.keys);
        pattern("");
        ed->search_direction = 1;
        freshUser();
        set(c.start);
        for (const std::string& a : c.answers) ui->input(a);
        type(c.keys);
        EXPECT_EQ(shown(), c.expect);  // a hit ends as a caret at its first byte
        EXPECT_EQ(ui->beeps, c.beeps);
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_TRUE(ui->inputs.empty());
        EXPECT_EQ(ui->unscripted, 0);
        expectCursorBalanced();
    }
}

TEST_F(Search, Prompts) {
    set("|foo bar foo bar");
    ui->input("foo");
    type("/");
    ui->input("bar");
    type("?");
    ASSERT_EQ(ui->prompts.size(), 2u);
    EXPECT_EQ(ui->prompts[0].title, "SEARCH");
    EXPECT_EQ(ui->prompts[0].prompt, "Search for:");
    EXPECT_EQ(ui->prompts[0].initial, "");
    EXPECT_EQ(ui->prompts[1].title, "SEARCH BACKWARD");
    EXPECT_EQ(ui->prompts[1].prompt, "Search for:");
    EXPECT_EQ(ui->prompts[1].initial, "foo");  // pre-filled with the remembered pattern
    EXPECT_STREQ(ed->search_pattern, "bar");
    EXPECT_EQ(shown(), "foo |bar foo bar");
}

TEST_F(Search, CancelledPromptSearchesNothing) {
    set("a1 |a2 a3");
    pattern("a");
    ui->cancelInput();
    type("/");
    EXPECT_EQ(shown(), "a1 |a2 a3");
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_EQ(ui->waitShown, 0);
    EXPECT_STREQ(ed->search_pattern, "a");
    ui->cancelInput();
    type("?");
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_EQ(ui->waitShown, 0);
    EXPECT_EQ(ui->prompts.size(), 2u);
    EXPECT_EQ(ui->prompts[1].initial, "a");
}

TEST_F(Search, DirectionIsSetWhenThePromptOpens) {
    // A cancelled / after a ? search still turns n forward, and the other way round.
    set("a1 a2 a3 a4|");
    ui->input("a");
    type("?");
    EXPECT_EQ(shown(), "a1 a2 a3 |a4");
    EXPECT_EQ(ed->search_direction, -1);
    ui->cancelInput();
    type("/");
    EXPECT_EQ(ed->search_direction, 1);
    type("N");
    EXPECT_EQ(shown(), "a1 a2 |a3 a4");
    type("n");
    EXPECT_EQ(shown(), "a1 a2 a3 |a4");
    ui->cancelInput();
    type("?");
    EXPECT_EQ(ed->search_direction, -1);
    type("n");
    EXPECT_EQ(shown(), "a1 a2 |a3 a4");
    type("N");
    EXPECT_EQ(shown(), "a1 a2 a3 |a4");
    // n and N leave the direction alone.
    EXPECT_EQ(ed->search_direction, -1);
    EXPECT_EQ(ui->beeps, 0);
}

TEST_F(Search, PatternHoldsFortyNineCharacters) {
    std::string longer(60, 'q');
    set("|x");
    ui->input(longer);
    type("/");
    EXPECT_EQ(std::string(ed->search_pattern), std::string(49, 'q'));
    EXPECT_EQ(ui->beeps, 1);
}

TEST_F(Search, WaitCursorAndFocus) {
    set("|a1 a2");
    pattern("a");
    SetFocus(win->HWindow);
    ed->search(SEARCH_NEXT);
    EXPECT_EQ(shown(), "a1 |a2");
    EXPECT_GE(ui->waitShown, 1);
    EXPECT_EQ(GetFocus(), ed->HWindow);
    ed->search(SEARCH_NEXT);
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_GE(ui->waitShown, 2);
    expectCursorBalanced();
}

TEST_F(Search, OtherKindsOnlyDropTheSelection) {
    set("a[b]c");
    pattern("c");
    ed->search(7);
    ed->search(-1);
    EXPECT_EQ(shown(), "a|bc");
    EXPECT_TRUE(ui->prompts.empty());
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_EQ(ui->waitShown, 0);
}

// ---------------------------------------------------------------------------------------------
// The Edit menu reaches the same four operations.

struct MenuCase {
    int id;
    int direction_before;
    std::vector<std::string> answers;
    const char* start;
    const char* expect;
    int direction_after;
    const char* prompt_title;
};

const MenuCase kMenuCases[] = {
    {CM_F_SEARCH, -1, {"a"}, "|a1 a2 a3", "a1 |a2 a3", 1, "SEARCH"},
    {CM_B_SEARCH, 1, {"a"}, "a1 a2 a3|", "a1 a2 |a3", -1, "SEARCH BACKWARD"},
    {CM_NEXT_SEARCH, 1, {}, "a1 |a2 a3", "a1 a2 |a3", 1, nullptr},
    {CM_NEXT_SEARCH, -1, {}, "a1 |a2 a3", "|a1 a2 a3", -1, nullptr},
    {CM_PREV_SEARCH, 1, {}, "a1 |a2 a3", "|a1 a2 a3", 1, nullptr},
    {CM_PREV_SEARCH, -1, {}, "a1 |a2 a3", "a1 a2 |a3", -1, nullptr},
};

TEST_F(Search, MenuItems) {
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.direction_before);
        freshUser();
        pattern("a");
        ed->search_direction = c.direction_before;
        set(c.start);
        for (const std::string& a : c.answers) ui->input(a);
        menu(c.id);
        EXPECT_EQ(shown(), c.expect);
        EXPECT_EQ(ed->search_direction, c.direction_after);
        if (c.prompt_title) {
            ASSERT_EQ(ui->prompts.size(), 1u);
            EXPECT_EQ(ui->prompts[0].title, c.prompt_title);
            EXPECT_EQ(ui->prompts[0].prompt, "Search for:");
        } else {
            EXPECT_TRUE(ui->prompts.empty());
        }
        EXPECT_EQ(ui->beeps, 0);
        expectCursorBalanced();
    }
}

// ---------------------------------------------------------------------------------------------
// search_bak on its own.

struct BackCase {
    const char* text;
    int start;
    const char* pattern;
    int result;
    const char* expect;  // selection afterwards
};

const BackCase kBackCases[] = {
    {"abcabc", 6, "abc", 3, "abc[abc]"},
    {"abcabc", 5, "abc", 0, "[abc]abc"},
    {"abcabc", 2, "abc", -1, "|abcabc"},
    {"abcABC", 6, "Abc", 3, "abc[ABC]"},  // always without case
    {"ab\ncd", 5, "b\r\nc", 1, "a[b\nc]d"},
    {"abc", 40, "bc", 1, "a[bc]"},  // a start past the text is its end
    {"abc", 3, "", -1, "|abc"},     // the empty pattern meets the NUL at the end
    {"abc", 1, "", 1, "a|bc"},
    {"abc", 3, "abcd", -1, "|abc"},
};

TEST_F(Search, SearchBak) {
    for (const BackCase& c : kBackCases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.pattern);
        set(c.text);
        ed->SetSelection(0, 0);
        std::vector<char> p(c.pattern, c.pattern + std::strlen(c.pattern) + 1);
        EXPECT_EQ(ed->search_bak(c.start, p.data(), 1), c.result);
        EXPECT_EQ(marked(), crlf(c.expect));
    }
    EXPECT_EQ(ed->search_bak(3, nullptr, 0), -1);
}

// ---------------------------------------------------------------------------------------------
// search_global on its own: one chunk in storage, nothing loaded, nothing moved.

struct GlobalCase {
    int chunk;
    const char* pattern;
    int case_sensitive;
    int direction;
    int start;
    int result;
    int found;
};

// Chunks: 0 "x", 1 empty, 2 "Hello hello" CR LF "world", 3 "ab" NUL "zz", 4 "ab".
const GlobalCase kGlobalCases[] = {
    {2, "hello", 0, 1, 0, 1, 0},   {2, "hello", 1, 1, 0, 1, 6},
    {2, "HELLO", 1, 1, 0, 0, -1},  {2, "HELLO", 0, -1, 0, 1, 6},  // backward from the end: the last hit
    {2, "hello", 0, -1, 8, 1, 0},   // backward from offset 8: hits that end by it
    {2, "hello", 0, 1, 1, 1, 6},    // forward from offset 1
    {2, "o\r\nw", 0, 1, 0, 1, 10},  // raw bytes: across a line end
    {2, "world", 0, 1, 0, 1, 13},  {2, "world", 0, -1, 0, 1, 13},
    {2, "worldx", 0, 1, 0, 0, -1}, {2, "world", 0, 1, 500, 0, -1},  // a start past the chunk: nothing left
    {2, "", 0, 1, 0, 1, 0},                                         // the empty pattern matches at the start
    {2, "", 0, -1, 0, 0, -1},  // but backward it meets the zero after the text
    {1, "", 0, 1, 0, 0, -1},   // an empty chunk never matches
    {1, "a", 0, -1, 0, 0, -1},     {3, "zz", 0, 1, 0, 0, -1},  // a zero byte ends the scan
    {3, "ab", 0, -1, 0, 0, -1},    {3, "ab", 0, 1, 0, 1, 0},
    {4, "abc", 0, 1, 0, 0, -1},  // longer than the chunk
    {4, "abc", 0, -1, 0, 0, -1},   {4, "AB", 0, -1, 0, 1, 0},
    {5, "a", 0, 1, 0, 0, -1},  // no such chunk
    {-1, "a", 0, 1, 0, 0, -1},
};

TEST_F(Search, SearchGlobal) {
    make_split_file(ed, {"x", "", "Hello hello\r\nworld", std::string("ab\0zz", 5), "ab"});
    for (const GlobalCase& c : kGlobalCases) {
        SCOPED_TRACE(std::to_string(c.chunk) + " " + c.pattern + " " + std::to_string(c.direction) + " " +
                     std::to_string(c.start));
        std::vector<char> p(c.pattern, c.pattern + std::strlen(c.pattern) + 1);
        int found = -1;
        EXPECT_EQ(ed->search_global(c.chunk, p.data(), c.case_sensitive, c.direction, &found, c.start),
                  c.result);
        EXPECT_EQ(found, c.found);
    }
    int found = -1;
    EXPECT_EQ(ed->search_global(2, nullptr, 0, 1, &found, 0), 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "x");
    EXPECT_TRUE(ui->boxes.empty());
    for (int i = 0; i < ed->chunks->count; ++i) EXPECT_EQ(GlobalLockCount(ed->chunks->handles[i]), 0);
}

// ---------------------------------------------------------------------------------------------
// Across the chunks of a split file.

TEST_F(Search, ForwardIntoALaterChunk) {
    make_split_file(ed, {"alpha\r\nkey one\r\n", "beta\r\nnothing\r\n", "gamma\r\nKEY two\r\nkey three\r\n"});
    std::string third = "gamma\r\nKEY two\r\nkey three\r\n";
    ed->SetSelection(7, 7);  // on "key one": it is skipped, the chunk has no later hit
    ui->input("key");
    type("/");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(caret(), static_cast<int>(third.find("KEY")));
    EXPECT_EQ(shown(), "gamma\n|KEY two\nkey three\n");
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-2):  2");
    type("n");
    EXPECT_EQ(lineText(), "key three");
    // No wrap-around: chunk 0 and the earlier hits of this chunk do not count.
    type("n");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(lineText(), "key three");
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_TRUE(ui->boxes.empty());
    expectCursorBalanced();
}

TEST_F(Search, BackwardFindsTheLastHitOfAnEarlierChunk) {
    make_split_file(ed, {"key a\r\nkey b\r\nend\r\n", "none\r\n", "key c\r\n"});
    ASSERT_EQ(ed->set_chunk_and_position(2, 0, 0), 1);
    ui->input("KEY");
    type("?");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(shown(), "key a\n|key b\nend\n");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-2):  0");
    type("n");
    EXPECT_EQ(shown(), "|key a\nkey b\nend\n");
    // No wrap-around backward either.
    type("n");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(ui->beeps, 1);
    // N goes forward again: in the control first, then into chunk 2.
    type("N");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(shown(), "key a\n|key b\nend\n");
    type("N");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(shown(), "|key c\n");
    EXPECT_EQ(ui->beeps, 1);
}

TEST_F(Search, ModifiedChunkIsStoredBeforeTheMove) {
    make_split_file(ed, {"start\r\n", "key\r\n"});
    type("ix");
    escape();
    ASSERT_TRUE(ed->IsModified());
    pattern("key");
    type("n");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(chunk_text(ed, 0), "xstart\r\n");
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ui->beeps, 0);
}

TEST_F(Search, EmptyPatternMovesToTheStartOfTheNextChunk) {
    make_split_file(ed, {"a\r\nb", "", "c\r\nd", "e"});
    ed->SetSelection(3, 3);
    type("n");  // the empty chunk 1 never matches
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(shown(), "|c\nd");
    ed->SetSelection(2, 2);
    type("n");
    EXPECT_EQ(ed->current_chunk(), 3);
    EXPECT_EQ(shown(), "|e");
    type("n");
    EXPECT_EQ(ed->current_chunk(), 3);
    EXPECT_EQ(ui->beeps, 1);
}

TEST_F(Search, PatternLongerThanAChunk) {
    make_split_file(ed, {"start\r\n", "ab", "xxabcx"});
    pattern("abc");
    type("n");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(shown(), "xx|abcx");
    pattern("ab");
    type("N");  // backward: "ab" lies behind the caret only in chunk 1
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(shown(), "|ab");
    EXPECT_EQ(ui->beeps, 0);
}

// A search through many chunks in storage that takes a while shows its progress; Escape stops it
// where it is: the chunk in view, the caret and the text stay as they were, and nothing beeps.
TEST_F(Search, ALongWalkShowsItsProgressAndEscapeStopsIt) {
    std::vector<std::string> texts = {"start\r\n"};
    for (int i = 0; i < 40; ++i) texts.push_back("nothing here\r\n");
    texts.push_back("the key\r\n");
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        make_split_file(ed, texts);
        ed->SetSelection(2, 2);
        freshUser();
        bool seen = false;
        QTimer watch;  // fires in the progress window's pumps only
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("progress") && w->isVisible()) seen = true;
            if (cancel)
                QCoreApplication::postEvent(ed->View(),
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        watch.start(0);
        clock_test::advanceOnEveryRead(100);
        ui->input("key");
        type("/");
        clock_test::advanceOnEveryRead(0);
        watch.stop();
        EXPECT_TRUE(seen);
        if (cancel) {
            EXPECT_EQ(ed->current_chunk(), 0);
            EXPECT_EQ(shown(), "st|art\n");
            EXPECT_EQ(ui->beeps, 0);
        } else {
            EXPECT_EQ(ed->current_chunk(), 41);
            EXPECT_EQ(shown(), "the |key\n");
        }
        EXPECT_FALSE(ed->IsModified());
        EXPECT_EQ(ed->chunks_changed(), 0);
        EXPECT_TRUE(ui->boxes.empty());
        expectCursorBalanced();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->objectName() == QLatin1String("progress") && w->isVisible());
    }
}

TEST_F(Search, OneChunkNeverLeavesTheControl) {
    make_split_file(ed, {"key\r\nkey\r\n"});
    ed->SetSelection(6, 6);
    pattern("key");
    type("n");
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(caret(), 6);
}

TEST_F(Search, LockFailureDuringTheWalk) {
    struct Case {
        int direction;
        int fail;  // lock number that fails: the control's own text is locked first backward
        bool all;
    } cases[] = {{1, 1, false}, {-1, 2, false}, {1, 1, true}, {-1, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        SCOPED_TRACE(c.all);
        DepthAtBox user;
        if (c.direction > 0)
            make_split_file(ed, {"start\r\n", "key 1\r\n", "key 2\r\n"});
        else
            make_split_file(ed, {"key 0\r\n", "key 1\r\n", "end\r\n"});
        if (c.direction < 0) {
            ASSERT_EQ(ed->set_chunk_and_position(2, 0, 0), 1);
        }
        int before = ed->current_chunk();
        pattern("key");
        global_memory_test::failLock(c.fail, c.all);
        ed->search(c.direction < 0 ? SEARCH_PREVIOUS : SEARCH_NEXT);
        global_memory_test::reset();
        if (!c.all) {
            // The failed chunk counts as no hit; the walk goes on to the next.
            ASSERT_EQ(user.boxes.size(), 1u);
            EXPECT_EQ(ed->current_chunk(), c.direction > 0 ? 2 : 0);
            EXPECT_EQ(lineText(), c.direction > 0 ? "key 2" : "key 0");
            EXPECT_EQ(user.beeps, 0);
        } else {
            ASSERT_EQ(user.boxes.size(), 2u);
            EXPECT_EQ(ed->current_chunk(), before);
            EXPECT_EQ(user.beeps, 1);
        }
        for (const auto& b : user.boxes) {
            EXPECT_EQ(b.text, kLockFailed);
            EXPECT_EQ(b.title, "Warning");
            EXPECT_EQ(b.style, static_cast<UINT>(MB_OK));
        }
        for (int d : user.depths) EXPECT_EQ(d, 0);  // no wait cursor over a box
        EXPECT_GE(user.waitShown, 1);
        EXPECT_EQ(user.waitDepth, 0);
        EXPECT_EQ(user.unbalanced, 0);
    }
}

TEST_F(Search, StoreFailureBeforeTheMove) {
    DepthAtBox user;
    make_split_file(ed, {"start\r\n", "key\r\n"});
    ed->Insert("x");
    ASSERT_TRUE(ed->IsModified());
    pattern("key");
    global_memory_test::failAllocation(1);
    ed->search(SEARCH_NEXT);
    global_memory_test::reset();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, kStoreFailed);
    EXPECT_EQ(user.boxes[0].title, "Warning");
    EXPECT_EQ(user.boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(user.depths[0], 0);
    EXPECT_EQ(user.beeps, 1);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "xstart\r\n");
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_EQ(chunk_text(ed, 0), "start\r\n");
    EXPECT_EQ(user.waitDepth, 0);
    EXPECT_EQ(user.unbalanced, 0);
}

TEST_F(Search, LoadFailureKeepsTheCurrentChunk) {
    struct Case {
        bool modified;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modified);
        freshUser();
        make_split_file(ed, {"one\r\ntwo\r\n", "key\r\n"});
        if (c.modified) {
            ed->SetSelection(0, 0);
            ed->Insert("x");
        }
        ed->SetSelection(5, 5);
        pattern("key");
        // Lock 1 scans chunk 1 (a hit); with a modified control two more store it; then the load.
        global_memory_test::failLock(c.modified ? 4 : 2);
        ed->search(SEARCH_NEXT);
        global_memory_test::reset();
        EXPECT_EQ(ui->beeps, 1);
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_EQ(ed->current_chunk(), 0);
        // The control shows the current chunk again, as stored, with the caret where it was.
        std::string expect = c.modified ? "xone\r\ntwo\r\n" : "one\r\ntwo\r\n";
        EXPECT_EQ(text(), expect);
        EXPECT_EQ(chunk_text(ed, 0), expect);
        EXPECT_EQ(caret(), 5);
        EXPECT_FALSE(ed->IsModified());
        EXPECT_EQ(ed->chunks_changed(), c.modified ? 1 : 0);
        EXPECT_EQ(chunkIndicator(), "Memory chunk (0-1):  0");
    }
    // When not even the current chunk can be shown again, the control keeps the text it showed.
    freshUser();
    ed->SetSelection(0, 0);
    global_memory_test::failLock(2, true);
    ed->search(SEARCH_NEXT);
    global_memory_test::reset();
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(ed->Model().GetText(), "xone\r\ntwo\r\n");
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(chunk_text(ed, 0), "xone\r\ntwo\r\n");
}

// ---------------------------------------------------------------------------------------------
// Centring of the hit.

TEST_F(Search, CentringInTheSameChunk) {
    std::string lines = numbered_lines("line ", 200);
    int hp = ed->half_page;
    int wl = ed->window_lines;
    int visible = ed->Model().GetVisibleLines();
    ASSERT_GE(hp, 2);
    ASSERT_LT(wl - 2, visible);

    // Where the control alone puts line 100 when it scrolls it into view from the top.
    setText(lines);
    ed->SetSelection(ed->GetLineIndex(100), ed->GetLineIndex(100));
    int bottom_first = ed->GetFirstVisibleLine();
    ASSERT_GT(bottom_first, 0);

    struct Case {
        const char* what;
        int from_line;
        int from_first;  // first visible line before the search; -1: leave as placed
        const char* keys;
        const char* answer;
        int line;
        int first;
    } cases[] = {
        // Scrolled to the bottom of the window: on by half a page less one line.
        {"bottom", 0, 0, "/", "line 100", 100, bottom_first + hp - 1},
        // Scrolled to the top: back by as much.
        {"top", 120, 100, "?", "line 50", 50, 50 - (hp - 1)},
        // In the window without a scroll: nothing more, even on its last lines.
        {"middle", 20, 18, "/", "line 22", 22, 18},
        {"second-last line, no scroll", 0, 0, "/", nullptr, wl - 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setText(lines);
        ed->SetSelection(ed->GetLineIndex(c.from_line), ed->GetLineIndex(c.from_line));
        ed->Scroll(0, c.from_first - ed->GetFirstVisibleLine());
        ASSERT_EQ(ed->GetFirstVisibleLine(), c.from_first);
        std::string answer = c.answer ? c.answer : "line " + std::to_string(wl - 2);
        ui->input(answer);
        type(c.keys);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(ed->GetFirstVisibleLine(), c.first);
    }
    EXPECT_EQ(ui->beeps, 0);
}

TEST_F(Search, CentringAfterAChunkLoad) {
    std::string second = numbered_lines("b", 200);
    make_split_file(ed, {numbered_lines("a", 40), second});
    int hp = ed->half_page;
    int wl = ed->window_lines;
    int visible = ed->Model().GetVisibleLines();
    ASSERT_GE(wl, 4);
    ASSERT_GE(visible, wl);
    struct Case {
        int line;
        int first;
    } cases[] = {
        {100, 100 - visible + 1 + hp - 1},  // scrolled into view at the bottom, then on
        {wl - 2, hp - 1},                   // on the second-last line: centred without a scroll
        {wl - 1, hp - 1},
        {1, 0},  // in the middle: no scroll
        {0, 0},  // on the top line: nothing above to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(ed->set_chunk_and_position(0, 0, 0), 1);
        ASSERT_EQ(ed->current_chunk(), 0);
        std::string p = "b" + std::to_string(c.line) + "\r";
        pattern(p.c_str());
        type("n");
        EXPECT_EQ(ed->current_chunk(), 1);
        EXPECT_EQ(line(), c.line);
        EXPECT_EQ(ed->GetFirstVisibleLine(), c.first);
    }
    EXPECT_EQ(ui->beeps, 0);
}

// ---------------------------------------------------------------------------------------------
// The byte search under the searches: the same answers as a scan that compares at every position.

bool plain_at(const std::string& t, size_t p, const std::string& pat, bool fold) {
    if (p + pat.size() > t.size()) return false;
    for (size_t k = 0; k < pat.size(); ++k) {
        unsigned char a = static_cast<unsigned char>(t[p + k]), b = static_cast<unsigned char>(pat[k]);
        if (fold ? Cp1252FoldCase(a) != Cp1252FoldCase(b) : a != b) return false;
    }
    return true;
}

TEST(ByteSearchTest, TheCachedFinderIsMadeAgainOnlyForOtherArguments) {
    const unsigned char text[] = "xx Abc abc \xC3\x89t\xC3\xA9";
    const int n = static_cast<int>(sizeof text - 1);
    const ByteSearch* a = &ByteSearch::cached("abc", true, false);
    EXPECT_EQ(&ByteSearch::cached("abc", true, false), a);  // the same arguments: the same finder
    EXPECT_EQ(a->first(text, 0, n), 3);
    EXPECT_EQ(ByteSearch::cached("abc", false, false).first(text, 0, n), 7);  // case now counts
    EXPECT_EQ(ByteSearch::cached("abd", false, false).first(text, 0, n), -1);
    EXPECT_EQ(ByteSearch::cached("\xC3\xA9t", true, true).first(text, 0, n), 11);  // UTF-8 folded
    EXPECT_EQ(ByteSearch::cached("\xC3\xA9t", true, false).first(text, 0, n), -1);
    EXPECT_EQ(ByteSearch::cached(nullptr, true, false).size(), 0);
}

TEST(ByteSearchTest, AgreesWithAPlainScanOnRandomTexts) {
    // Letters with their capitals (ASCII and Windows-1252: S caron, Y diaeresis), line ends, zeros.
    const char alphabet[] = {'a', 'A', 'b', 'B', '\x9A', '\x8A', '\xFF', '\x9F', '\r', '\n', ' ', '\0'};
    std::mt19937 rng(11);
    int hits = 0, misses = 0;
    for (int round = 0; round < 4000; ++round) {
        const size_t size = rng() % 60;
        std::string t;
        const bool zeros = rng() % 3 == 0;
        for (size_t i = 0; i < size; ++i) t += alphabet[rng() % (zeros ? 12 : 11)];
        std::string pat;
        for (size_t i = 1 + rng() % 3; i > 0; --i) pat += alphabet[rng() % (rng() % 2 ? 4 : 11)];
        const bool fold = rng() % 2 == 0;
        const ByteSearch finder(pat.c_str(), fold);
        const unsigned char* text = reinterpret_cast<const unsigned char*>(t.c_str());
        const int from = static_cast<int>(rng() % (size + 2));
        const int to = static_cast<int>(static_cast<size_t>(from) <= size ? from + rng() % (size - from + 1)
                                                                          : rng() % (size + 1));
        SCOPED_TRACE("round " + std::to_string(round));

        // Forward: the first position in [from, to - n], up to the first zero byte.
        int want = -1;
        for (int p = from; p + static_cast<int>(pat.size()) <= to; ++p) {
            if (t[static_cast<size_t>(p)] == 0) break;
            if (plain_at(t.substr(0, static_cast<size_t>(to)), static_cast<size_t>(p), pat, fold)) {
                want = p;
                break;
            }
        }
        EXPECT_EQ(finder.first(text, from, ByteSearch::text_end(text, from, to)), want);
        (want >= 0 ? hits : misses)++;

        // Backward: down from last, stopping at a zero byte.
        const int last = static_cast<int>(size) - static_cast<int>(pat.size()) - static_cast<int>(rng() % 3);
        want = -1;
        for (int p = last; p >= 0; --p) {
            if (t[static_cast<size_t>(p)] == 0) break;
            if (plain_at(t, static_cast<size_t>(p), pat, fold)) {
                want = p;
                break;
            }
        }
        EXPECT_EQ(finder.last(text, 0, last), want);
    }
    EXPECT_GT(hits, 400);
    EXPECT_GT(misses, 400);
}

}  // namespace
