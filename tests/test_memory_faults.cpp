// Memory faults: every global-memory allocation and every lock of an operation fails in turn,
// once or from then on. Whatever fails, the program must not crash or leak, the text must stay
// as it was or become what the operation makes of it unless a message says otherwise, the control
// must show the text of the chunk it stands for, and a later save must write all of the text.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "search/replace_dialog.h"
#include "store/chunk_table.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"
#include "support/text_lines.h"

namespace {

enum Fault { ALLOCATION, LOCK };

struct Operation {
    const char* name;
    std::function<void()> setup;  // the state the operation starts from
    std::function<void()> run;
    bool loads = false;                   // a text the run leaves under the file's name holds all of the file
    std::function<void()> check = [] {};  // after the run, with no more faults
};

class MemoryFaults : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ed->config.prompt = 0;
        ed->config.expand_tabs = 0;
        file = tempPath("text.txt");
        ed->do_new();
        baseline = global_memory_test::liveBlocks();
    }

    // What a save would write: the table with the control in place of its chunk when edited.
    std::string whole() {
        if (!ed->chunks || !ed->global_storage()) return ed->Model().GetText();
        std::string s;
        for (int i = 0; i < ed->chunks->count; ++i)
            s += i == ed->current_chunk() && ed->IsModified() ? ed->Model().GetText() : chunk_text(ed, i);
        return s;
    }

    void writeText(const std::string& bytes) { write_all(file, bytes); }
    // A fresh start on the file: nothing of the state before is kept, nothing is asked.
    void open() {
        ui->boxes.clear();
        ed->do_new();
        openFile(file);
        ASSERT_TRUE(ui->boxes.empty());
    }

    // The boxes of the run that were not also shown by the run without faults.
    std::vector<std::string> newBoxes(const std::set<std::string>& clean) {
        std::vector<std::string> v;
        for (auto& b : ui->boxes)
            if (!clean.count(b.text)) v.push_back(b.text);
        return v;
    }

    void sweep(const Operation& op, Fault fault, bool sticky) {
        SCOPED_TRACE(std::string(op.name) + (fault == ALLOCATION ? ", allocation" : ", lock") +
                     (sticky ? " and all after" : " once"));
        op.setup();
        const std::string before = whole();
        ui->boxes.clear();
        global_memory_test::reset();
        op.run();
        const long calls =
            fault == ALLOCATION ? global_memory_test::allocationCalls() : global_memory_test::lockCalls();
        const std::string after = whole();
        std::set<std::string> clean;
        for (auto& b : ui->boxes) clean.insert(b.text);
        if (win->sr_dialog) ClickDlgButton(win->sr_dialog->HWindow, ID_SR_CANCEL);
        total += calls;

        for (long n = 1; n <= calls; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
            ui->boxAnswers.clear();
            op.setup();
            ui->boxes.clear();
            global_memory_test::reset();
            if (fault == ALLOCATION)
                global_memory_test::failAllocation(static_cast<int>(n), sticky);
            else
                global_memory_test::failLock(static_cast<int>(n), sticky);
            op.run();
            global_memory_test::reset();
            op.check();
            const std::vector<std::string> said = newBoxes(clean);
            const std::string now = whole();
            if (now != before && now != after) {
                EXPECT_FALSE(said.empty()) << "the text changed without a word: " << now.size() << " bytes, "
                                           << before.size() << " before, " << after.size() << " after";
            }
            if (op.loads && std::string(ed->file_name) == file) {
                EXPECT_TRUE(now == after) << "a part of the file under its name: " << now.size() << " of "
                                          << after.size() << " bytes";
            }
            // The control shows the chunk it stands for, or edits of it are the chunk's new text.
            if (ed->chunks && ed->global_storage() && !ed->IsModified()) {
                EXPECT_EQ(ed->Model().GetText(), chunk_text(ed, ed->current_chunk()));
            }
            for (int i = 0; ed->chunks && i < ed->chunks->count; ++i) {
                EXPECT_EQ(GlobalLockCount(ed->chunks->handles[i]), 0) << i;
                EXPECT_LE(static_cast<DWORD>(ed->chunks->sizes[i]), GlobalSize(ed->chunks->handles[i])) << i;
            }

            // A later edit and save write all of the text the editor holds.
            ed->SetSelection(0, 0);
            ed->Insert("#");
            const std::string edited = whole();
            EXPECT_EQ(edited.size(), now.size() + 1);
            std::string later = tempPath("later.txt");
            auto name = c_string(later);
            ui->boxes.clear();
            EXPECT_EQ(ed->save_file(name.data(), 1), 1);
            // (in the line ends of the text)
            EXPECT_TRUE(read_all(later) == (ed->line_ends == LINE_ENDS_LF ? lf(edited) : edited));

            // Nothing is left behind once the text goes.
            if (win->sr_dialog) ClickDlgButton(win->sr_dialog->HWindow, ID_SR_CANCEL);
            ed->do_new();
            EXPECT_EQ(global_memory_test::liveBlocks(), baseline);
            if (HasFailure()) return;
        }
    }

    void sweepAll(const Operation& op) {
        total = 0;
        for (Fault f : {ALLOCATION, LOCK})
            for (bool sticky : {false, true}) sweep(op, f, sticky);
        EXPECT_GT(total, 0) << op.name << ": nothing to fail";
    }

    std::string file;
    long total = 0;
    int saved = 0;
    long baseline = 0;
};

// Three chunks of numbered lines.
const std::string kLong = dos_lines(500);

TEST_F(MemoryFaults, Load) {
    std::string data = kLong;
    data[100] = 0;  // a zero byte, dropped and reported
    sweepAll({"load",
              [&] {
                  ed->do_new();
                  ed->Insert("typed before");
                  ed->ClearModify();
                  writeText(data);
              },
              [&] { openFile(file); }, true});
}

TEST_F(MemoryFaults, LoadWithConversion) {
    sweepAll({"conversion",
              [&] {
                  ed->do_new();
                  writeText(lf(kLong) + "\r" + lf(kLong));
              },
              [&] {
                  ui->answer(IDYES);
                  openFile(file);
              },
              true});
}

TEST_F(MemoryFaults, SplitTheChunkInView) {
    for (int line : {2, 7}) {
        sweepAll({line == 2 ? "split, caret in the first half" : "split, caret in the second half",
                  [&] {
                      writeText(dos_lines(10));
                      open();
                      ed->SetSelection(ed->GetLineIndex(line), ed->GetLineIndex(line));
                  },
                  [&] { menu(CM_SPLIT_CHUNK); }});
    }
}

TEST_F(MemoryFaults, SplitAnUnnamedText) {
    sweepAll({"split of an unnamed text",
              [&] {
                  ed->do_new();
                  ed->Insert(kLong.c_str());
              },
              [&] { menu(CM_SPLIT_CHUNK); }});
}

TEST_F(MemoryFaults, MovesBetweenChunks) {
    sweepAll({"next chunk after an edit",
              [&] {
                  writeText(kLong);
                  open();
                  ed->Insert("edit ");
              },
              [&] { ed->next_chunk(); }});
    sweepAll({"search into another chunk",
              [&] {
                  writeText(kLong);
                  open();
                  ed->Insert("edit ");
                  std::snprintf(ed->search_pattern, sizeof ed->search_pattern, "line 00400");
              },
              [&] { ed->search(SEARCH_NEXT); }});
}

TEST_F(MemoryFaults, RemoveAChunk) {
    for (int chunk : {0, 1, 2}) {
        sweepAll({"remove chunk",
                  [&] {
                      writeText(kLong);
                      open();
                      ed->set_chunk_and_position(chunk, 0, 0);
                      ed->Insert("edit ");
                  },
                  [&] {
                      ui->answer(IDYES);
                      menu(CM_REMOVE_CHUNK);
                  }});
    }
}

TEST_F(MemoryFaults, ReplaceAll) {
    // Longer replacements make the chunks grow past their size: they are split.
    sweepAll({"replace all across chunks",
              [&] {
                  writeText(kLong);
                  open();
                  ed->Insert("edit line ");
                  openReplaceAll("line", "a much longer line than before");
              },
              [&] { beginReplace(win->sr_dialog->HWindow); }});
}

TEST_F(MemoryFaults, Save) {
    // The unnamed text of one buffer is written from the control, without global memory.
    sweepAll({"save of a split text",
              [&] {
                  writeText(kLong);
                  open();
                  ed->next_chunk();
                  ed->Insert("edit ");
              },
              [&] {
                  auto name = c_string(file);
                  ui->answer(IDCANCEL);  // to "quit anyway?" after a failure
                  saved = ed->save_file(name.data(), 1);
              },
              false,
              [&] {
                  // A save that says it succeeded wrote the whole text.
                  if (saved == 1) {
                      EXPECT_TRUE(read_all(file) == (ed->line_ends == LINE_ENDS_LF ? lf(whole()) : whole()));
                  }
              }});
}

}  // namespace
