// Undo after the program itself changed the control's text: a split, a chunk loaded by a move,
// a removed chunk, a replacement. u (and Edit > Undo) must never replay such a change, nor an
// undo range that belonged to the text the control held before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/global_memory.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "search/replace_dialog.h"
#include "store/chunk_table.h"
#include "support/chunked_text.h"
#include "support/main_fixture.h"

namespace {

// n lines of 80 bytes (CR LF included), numbered.
std::string longLines(int n) {
    std::string s;
    char head[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(head, sizeof head, "line %05d ", i);
        std::string line = head;
        line.resize(78, '.');
        s += line + "\r\n";
    }
    return s;
}

class ProgramEdits : public MainWindowFixture {
public:
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
        ASSERT_NE(ed, nullptr);
        ed->config.prompt = 0;
        ed->config.undo_classic = 1;  // the editor's own undo range and the control's undo
    }
    void TearDown() override {
        global_memory_test::reset();
        MainWindowFixture::TearDown();
    }
    void open(const std::string& path) {
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        ed->dialog_open(OPEN_FILE, name.data(), 0);
    }
    // The whole text as a save would write it: the chunks, with the control in place of the
    // chunk it shows.
    std::string whole() {
        if (!ed->chunks) return text();
        std::string s;
        for (int i = 0; i < ed->chunks->count; ++i)
            s += i == ed->current_chunk() ? text() : chunk_text(ed, i);
        return s;
    }
    void caretToLine(int line) {
        int p = ed->GetLineIndex(line);
        ed->SetSelection(p, p);
    }
    using MainWindowFixture::menu;
    using MainWindowFixture::type;
    using MainWindowFixture::writeFile;
    void openTen() { open(writeFile("ten.txt", numbered_lines("l", 10))); }
    void openTwoChunks() { open(writeFile("two.txt", longLines(300))); }
    medit* editor() { return ed; }
    ScriptedInteraction* user() { return ui; }
    // A put of line 1 from a named buffer, which the editor's own undo can take back.
    void namedPut() {
        caretToLine(1);
        type("\"ayy");
        type("\"ap");
        ASSERT_EQ(ed->undo_valid, 1);
    }
};

struct Case {
    const char* name;
    std::function<void(ProgramEdits&)> setUp;   // the text and the state before the change
    std::function<void(ProgramEdits&)> change;  // the program changes the control's text
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UndoAfter : public ProgramEdits, public ::testing::WithParamInterface<Case> {};

TEST_P(UndoAfter, TheChangeIsNotReplayed) {
    const Case& c = GetParam();
    c.setUp(*this);
    c.change(*this);
    std::string after = whole();
    for (bool fromMenu : {false, true}) {
        if (fromMenu)
            menu(CM_UNDO);
        else
            type("u");
        EXPECT_EQ(difference(whole(), after), "") << c.name << (fromMenu ? ", Edit > Undo" : ", u");
    }
    // What a save writes is the text as the change left it.
    std::string path = tempPath("saved.txt");
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    ASSERT_EQ(ed->save_file(name.data(), 1), 1);
    EXPECT_EQ(difference(read_all(path), after), "") << c.name;
}

const Case kCases[] = {
    {"split_caret_in_second_half",
     [](ProgramEdits& t) {
         t.openTen();
         t.caretToLine(7);
     },
     [](ProgramEdits& t) { t.menu(CM_SPLIT_CHUNK); }},
    {"split_caret_in_first_half",
     [](ProgramEdits& t) {
         t.openTen();
         t.caretToLine(2);
     },
     [](ProgramEdits& t) { t.menu(CM_SPLIT_CHUNK); }},
    {"split_after_an_edit",
     [](ProgramEdits& t) {
         t.openTen();
         t.caretToLine(7);
         t.type("ixy\x1b");
     },
     [](ProgramEdits& t) { t.menu(CM_SPLIT_CHUNK); }},
    {"split_of_a_new_text",
     [](ProgramEdits& t) {
         t.editor()->do_new();
         t.type("inew text\x1b");
     },
     [](ProgramEdits& t) { t.menu(CM_SPLIT_CHUNK); }},
    {"named_put_then_next_chunk",
     [](ProgramEdits& t) {
         t.openTwoChunks();
         t.namedPut();
     },
     [](ProgramEdits& t) { t.menu(CM_NEXT_CHUNK); }},
    {"named_put_then_search_into_the_next_chunk",
     [](ProgramEdits& t) {
         t.openTwoChunks();
         t.namedPut();
     },
     [](ProgramEdits& t) {
         t.user()->input("line 00290");
         t.type("/");
         ASSERT_EQ(t.editor()->current_chunk(), 1);
     }},
    {"named_put_then_G_into_the_last_chunk",
     [](ProgramEdits& t) {
         t.openTwoChunks();
         t.namedPut();
     },
     [](ProgramEdits& t) {
         t.type("G");
         ASSERT_EQ(t.editor()->current_chunk(), 1);
     }},
    {"named_put_then_a_mark_in_another_chunk",
     [](ProgramEdits& t) {
         t.openTwoChunks();
         t.menu(CM_NEXT_CHUNK);
         t.caretToLine(3);
         t.type("ma");
         t.menu(CM_PREV_CHUNK);
         t.namedPut();
     },
     [](ProgramEdits& t) {
         t.type("'a");
         ASSERT_EQ(t.editor()->current_chunk(), 1);
     }},
    {"named_put_then_a_brace_in_another_chunk",
     [](ProgramEdits& t) {
         std::string text = "(" + longLines(300) + ")\r\n";
         t.open(t.writeFile("brace.txt", text));
         t.namedPut();
         t.caretToLine(0);
     },
     [](ProgramEdits& t) {
         t.type("%");
         ASSERT_EQ(t.editor()->current_chunk(), 1);
     }},
    {"remove_the_only_chunk", [](ProgramEdits& t) { t.openTen(); },
     [](ProgramEdits& t) {
         t.user()->answer(IDYES);
         t.menu(CM_REMOVE_CHUNK);
     }},
    {"named_put_then_remove_a_chunk",
     [](ProgramEdits& t) {
         t.openTwoChunks();
         t.namedPut();
     },
     [](ProgramEdits& t) {
         t.user()->answer(IDYES);
         t.menu(CM_REMOVE_CHUNK);
     }},
};

INSTANTIATE_TEST_SUITE_P(Changes, UndoAfter, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The Part's own example: a 10-line file split with the caret on line 7, u, Save: the file
// holds every line once.
TEST_F(ProgramEdits, SplitUndoSaveWritesTheTextOnce) {
    std::string body = numbered_lines("l", 10);
    std::string path = writeFile("ten.txt", body);
    open(path);
    caretToLine(7);
    menu(CM_SPLIT_CHUNK);
    type("u");
    menu(CM_SAVE);
    EXPECT_EQ(read_all(path), body);
}

// A replacement in the control leaves the editor's own undo range (of a put before it) behind:
// u then takes back the last replacement, never the range the put once covered.
TEST_F(ProgramEdits, ReplacementDropsTheEditorsUndoRange) {
    setText(crlf("|one\ntwo x\nthree x\n"));
    type("\"ayy");
    type("\"ap");
    ASSERT_EQ(ed->undo_valid, 1);
    ASSERT_EQ(lf(text()), "one\none\ntwo x\nthree x\n");
    HWND d = openReplaceAll("x", "YY");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    ASSERT_EQ(lf(text()), "one\none\ntwo YY\nthree YY\n");
    SetFocus(ed->HWindow);
    type("u");
    EXPECT_EQ(lf(text()), "one\none\ntwo YY\nthree x\n");
}

}  // namespace
