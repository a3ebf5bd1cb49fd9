// The help file reader, the shipped manual, and the help window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/help.h"
#include "platform/help_file.h"
#include "platform/interaction.h"
#include "support/files.h"

namespace {

// OXE_SOURCE_DIR comes from the build as a string literal, so the tests read the manual out of the
// source tree and work without an installed copy.
const std::string kShipped = std::string(OXE_SOURCE_DIR) + "/help/oxe_h.hlp";

// For text that is meant to be valid. A fatal ASSERT_ cannot be used in a function that returns a
// value, so a parse error is recorded and the struct is returned anyway; callers that index into
// topics check the size first where it matters.
HelpFile parse(const std::string& text) {
    HelpFile f;
    std::string error;
    EXPECT_TRUE(ParseHelpText(text, f, error)) << error;
    return f;
}

// Renders one topic without its title heading, which RenderHelpTopic adds. An unknown id records a
// failure and gives an empty string, so find()'s -1 is not used as an index and the caller's text
// searches simply fail too.
std::string body(const HelpFile& f, const std::string& id) {
    int t = f.find(id);
    EXPECT_GE(t, 0) << id;
    return t < 0 ? std::string() : RenderHelpBody(f, f.topics[t]);
}

// Flattens index entries to "keyword@topic id", such as "chunk@t2", so one vector comparison
// checks spelling, order and target together. An entry's topic is a position in f.topics, so the
// entries must come from the same f.
std::vector<std::string> keywordsOf(const HelpFile& f, const std::vector<HelpIndexEntry>& entries) {
    std::vector<std::string> out;
    for (const HelpIndexEntry& e : entries) out.push_back(e.keyword + "@" + f.topics[e.topic].id);
    return out;
}

// The topic named contents stands second, so finding it by name can be told apart from taking the
// first topic. "Shared" and "shared" differ in case across the two topics, which the keyword
// lookup test relies on, and the last blank line tests trimming.
const char* kSmall =
    "@# a small file\n"
    "@topic first\n"
    "@title First Topic\n"
    "@keywords Alpha; beta gamma\n"
    "@keywords Shared\n"
    "\n"
    "Body of the first.\n"
    "\n"
    "@topic contents\n"
    "@title The Contents\n"
    "@keywords shared; contents\n"
    "See [[first]] and [[first|the first one]].\n"
    "\n";

// ---------------------------------------------------------------- reader

TEST(HelpParser, ReadsTopicsTitlesKeywordsAndBodies) {
    HelpFile f = parse(kSmall);
    ASSERT_EQ(f.topics.size(), 2u);
    EXPECT_EQ(f.topics[0].id, "first");
    EXPECT_EQ(f.topics[0].title, "First Topic");
    // The two @keywords lines add up in file order. Only semicolons separate keywords, so "beta
    // gamma" stays one, and the blank after a semicolon is dropped.
    EXPECT_EQ(f.topics[0].keywords, (std::vector<std::string>{"Alpha", "beta gamma", "Shared"}));
    EXPECT_EQ(f.topics[0].body, (std::vector<std::string>{"Body of the first."}));
    EXPECT_EQ(f.topics[0].line, 2);
    EXPECT_EQ(f.topics[1].body.size(), 1u);  // trailing blank lines dropped
    EXPECT_EQ(f.find("contents"), 1);
    // Ids are compared with case, unlike keywords.
    EXPECT_EQ(f.find("Contents"), -1);
    EXPECT_EQ(f.contents(), 1);  // the topic named contents, not the first one
}

TEST(HelpParser, ContentsIsTheFirstTopicWithoutOneNamedContents) {
    HelpFile f = parse("@topic a\n@title A\n@topic b\n@title B\n");
    EXPECT_EQ(f.contents(), 0);
}

TEST(HelpParser, AcceptsCrLfAndAByteOrderMark) {
    // The first three bytes are the UTF-8 byte order mark; left in place, they would count as text
    // before the first topic. The '@' after \xBF is no hex digit, so the escape ends there. A
    // carriage return that was kept would show up in the title, keyword and body compared below.
    HelpFile f = parse("\xEF\xBB\xBF@topic a\r\n@title Title A\r\n@keywords k\r\nline\r\n");
    ASSERT_EQ(f.topics.size(), 1u);
    EXPECT_EQ(f.topics[0].title, "Title A");
    EXPECT_EQ(f.topics[0].keywords, std::vector<std::string>{"k"});
    EXPECT_EQ(f.topics[0].body, std::vector<std::string>{"line"});
}

TEST(HelpParser, KeywordLookupIgnoresCaseAndBlanks) {
    HelpFile f = parse(kSmall);
    // The lookup matches whole keywords only: "beta" does not find "beta gamma", and an empty key
    // finds nothing, whereas index("") lists everything. Topic numbers come back in file order, so
    // "shared" gives 0 and then 1.
    struct Case {
        const char* key;
        std::vector<int> topics;
    } cases[] = {
        {"alpha", {0}},     {"ALPHA", {0}},    {"  Alpha ", {0}}, {"beta gamma", {0}}, {"beta", {}},
        {"shared", {0, 1}}, {"Contents", {1}}, {"", {}},          {"alph", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(f.topicsForKeyword(c.key), c.topics) << c.key;
}

TEST(HelpParser, PartialKeyMatchesTheStartOfAKeywordOrOfOneOfItsWords) {
    // With "chunk" the first group is chunk, chunkiness and chunks, each sorted by keyword across
    // both topics; the second is Next Chunk and split chunk, where a later word matches.
    // "unchunked" holds the text only inside a word and is left out.
    HelpFile f = parse(
        "@topic t1\n@title One\n@keywords split chunk; chunks; Next Chunk\n"
        "@topic t2\n@title Two\n@keywords chunk; chunkiness; unchunked\n");
    // Keywords beginning with the text come first, then those with a word beginning with it.
    EXPECT_EQ(keywordsOf(f, f.index("chunk")),
              (std::vector<std::string>{"chunk@t2", "chunkiness@t2", "chunks@t1", "Next Chunk@t1",
                                        "split chunk@t1"}));
    EXPECT_EQ(keywordsOf(f, f.index("CHUNKS")), std::vector<std::string>{"chunks@t1"});
    EXPECT_EQ(keywordsOf(f, f.index("nex")), std::vector<std::string>{"Next Chunk@t1"});
    EXPECT_TRUE(f.index("hunk").empty());  // not at a word's start
    EXPECT_TRUE(f.index("zzz").empty());
    // An empty text matches every entry, three keywords from each topic, and a text of blanks is
    // trimmed to the same thing.
    EXPECT_EQ(f.index("").size(), 6u);
    EXPECT_EQ(f.index("  ").size(), 6u);
}

TEST(HelpParser, IndexListsAKeywordOfSeveralTopicsOncePerTopic) {
    // Topic b comes first in the file but its title Bravo sorts after Alpha, so same@a leads.
    // Within topic b, "same" and "Same" count as one keyword, and the spelling met first is the
    // one listed.
    HelpFile f = parse(
        "@topic b\n@title Bravo\n@keywords same; Same\n"
        "@topic a\n@title Alpha\n@keywords same\n");
    // Sorted by keyword, then by topic title; a keyword repeated in one topic is listed once.
    EXPECT_EQ(keywordsOf(f, f.index("sa")), (std::vector<std::string>{"same@a", "same@b"}));
}

TEST(HelpParser, MalformedFilesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"stray text\n@topic a\n@title A\n", "line 1: text outside a topic"},
        {"@title A\n", "line 1: @title outside a topic"},
        {"@keywords k\n", "line 1: @keywords outside a topic"},
        {"@topic a\n@title A\n@unknown x\n", "line 3: unknown directive @unknown"},
        {"@topic a\n@title A\n@topic a\n@title B\n", "line 3: topic 'a' defined twice"},
        {"@topic a\nbody\n", "line 1: topic 'a' has no @title"},
        {"@topic a\n@title A\n@topic b\nbody\n", "line 3: topic 'b' has no @title"},
        {"@topic a\n@title A\n@title B\n", "line 3: a second @title"},
        {"@topic a\n@title\n", "line 2: an empty @title"},
        {"@topic a\n@title A\nbody\n@title B\n", "line 4: @title after the body began"},
        {"@topic a\n@title A\nbody\n@keywords k\n", "line 4: @keywords after the body began"},
        {"@topic a\n@title A\n@keywords ; ;\n", "line 3: @keywords without a keyword"},
        {"@topic\n@title A\n", "line 1: bad topic id ''"},
        {"@topic two words\n@title A\n", "line 1: bad topic id 'two words'"},
        {"@topic a<b\n@title A\n", "line 1: bad topic id 'a<b'"},
        {"", "the file holds no topic"},
        {"@# only a comment\n\n", "the file holds no topic"},
        {"\x01\x02 binary", "line 1: text outside a topic"},
    };
    for (const Case& c : cases) {
        HelpFile f;
        // Without this seeded topic, the emptiness check below would also pass for a reader that
        // merely leaves its output alone on failure.
        f.topics.emplace_back();  // a failed read leaves nothing behind
        std::string error;
        EXPECT_FALSE(ParseHelpText(c.text, f, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        EXPECT_TRUE(f.topics.empty());
    }
    HelpFile f;
    std::string error;
    EXPECT_FALSE(ParseHelpText(std::string("@topic a\n@title A\nx\0y\n", 20), f, error));
    EXPECT_EQ(error, "line 3: a zero byte in the text");
}

TEST(HelpParser, MissingFileCannotBeLoaded) {
    HelpFile f;
    std::string error;
    EXPECT_FALSE(LoadHelpFile("/nonexistent/dir/oxe_h.hlp", f, error));
    // Only a fragment is compared, which leaves the rest of the message free to change.
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// ---------------------------------------------------------------- rendering

TEST(HelpRender, EveryTextIsEscaped) {
    // Each kind of markup gets text that looks like HTML: title, paragraph, code, bold, italic,
    // link text, preformatted block, table cell, list item and heading. The topic links to itself
    // so that the link has a valid target.
    HelpFile f = parse(
        "@topic t\n@title <b>Title</b> & \"more\"\n"
        "A <script>alert('x')</script> & done.\n"
        "\n"
        "`<i>code</i>` **<u>bold</u>** *<em>it</em>* [[t|<a href=x>text</a>]]\n"
        "\n"
        "    <pre> & 'quoted'\n"
        "\n"
        "| <td> | & |\n"
        "\n"
        "* <li>item\n"
        "= <h1>head\n");
    std::string html = RenderHelpTopic(f, f.topics[0]);
    // The renderer emits tags such as <b>, <pre> and <li> itself, so each fragment includes text
    // that follows the tag only if the input went through unescaped. Its own output has
    // <pre>&lt;pre&gt;, for instance, which does not contain "<pre> &".
    for (const char* raw : {"<script>", "<b>Title", "<i>code", "<u>", "<em>", "<a href=x>", "<pre> &",
                            "<td> |", "<li>item", "<h1>head", "'x'", "\"more\""}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw << "\n" << html;
    }
    // Absence of raw tags alone would also hold if the text were dropped. These fragments show
    // that it survives in escaped form inside the renderer's own tags, with both kinds of quote
    // escaped as well.
    for (const char* escaped :
         {"<h1>&lt;b&gt;Title&lt;/b&gt; &amp; &quot;more&quot;</h1>",
          "A &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; done.",
          "<code>&lt;i&gt;code&lt;/i&gt;</code>", "<b>&lt;u&gt;bold&lt;/u&gt;</b>",
          "<i>&lt;em&gt;it&lt;/em&gt;</i>", "<a href=\"topic:t\">&lt;a href=x&gt;text&lt;/a&gt;</a>",
          "<pre>&lt;pre&gt; &amp; &#39;quoted&#39;</pre>", "&lt;td&gt;</td>", "<li>&lt;li&gt;item</li>",
          "<h2>&lt;h1&gt;head</h2>"}) {
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped << "\n" << html;
    }
}

TEST(HelpRender, InlineMarkup) {
    // Topic t exists only as a link target with a known title; topic x is the one whose body is
    // replaced for each case.
    HelpFile f = parse("@topic t\n@title Target\n@topic x\n@title X\nbody\n");
    // A link without its own text shows the target's title, and a link to a missing topic keeps
    // its text but loses the anchor. A mark that is never closed stays literal, as does a star
    // standing between blanks. A backslash is removed only before a character that has a meaning
    // in the markup, so \x keeps both characters, and it also works inside code, where `a\`b`
    // gives a`b.
    struct Case {
        const char* line;
        const char* html;
    } cases[] = {
        {"plain", "<p>plain</p>\n"},
        {"`d'a` and `\"`", "<p><code>d&#39;a</code> and <code>&quot;</code></p>\n"},
        {"**bold `x`**", "<p><b>bold <code>x</code></b></p>\n"},
        {"*n* times", "<p><i>n</i> times</p>\n"},
        {"2 * 3", "<p>2 * 3</p>\n"},
        {"[[t]]", "<p><a href=\"topic:t\">Target</a></p>\n"},
        {"[[t|the `t` topic]]", "<p><a href=\"topic:t\">the <code>t</code> topic</a></p>\n"},
        {"[[missing|gone]]", "<p>gone</p>\n"},
        {"[[missing]]", "<p>missing</p>\n"},
        {"\\*\\* \\[\\[t]] \\` \\\\ \\| \\x", "<p>** [[t]] ` \\ | \\x</p>\n"},
        {"`a\\`b`", "<p><code>a`b</code></p>\n"},
        {"`open", "<p>`open</p>\n"},
        {"**open", "<p>**open</p>\n"},
        {"[[open", "<p>[[open</p>\n"},
        {"@@at the start", "<p>@at the start</p>\n"},
    };
    for (const Case& c : cases) {
        // Setting the body directly bypasses the parser, so the case with "@@" shows that it is
        // the renderer that turns the doubled sign into one. The copy keeps f unchanged for the
        // next case.
        HelpFile g = f;
        g.topics[1].body = {c.line};
        EXPECT_EQ(RenderHelpBody(g, g.topics[1]), c.html) << c.line;
    }
}

TEST(HelpRender, BlockMarkup) {
    // The indented "continued" line joins the list item above it, while the unindented "after"
    // ends the list and starts a paragraph. In the table, bars inside code or a link do not split
    // cells and \| gives a plain bar, so the last row still has two cells.
    HelpFile f = parse(
        "@topic t\n@title T\n"
        "= Head\n"
        "== Sub\n"
        "one\n"
        "two\n"
        "\n"
        "* item one\n"
        "  continued\n"
        "* item two\n"
        "after\n"
        "| Key | Meaning |\n"
        "|---|:---:|\n"
        "| `a|b` | see [[t|this | that]] \\| x |\n"
        "    pre  formatted **not bold**\n"
        "    second\n"
        "\n"
        "last\n");
    // The whole output is compared, line breaks included. The dashed row produces nothing itself
    // but turns the row above it into header cells, and its colons do not affect alignment. The
    // preformatted block loses its four leading blanks, keeps the double blank and leaves the
    // stars alone.
    EXPECT_EQ(
        RenderHelpBody(f, f.topics[0]),
        "<h2>Head</h2>\n"
        "<h3>Sub</h3>\n"
        "<p>one two</p>\n"
        "<ul>\n<li>item one continued</li>\n<li>item two</li>\n</ul>\n"
        "<p>after</p>\n"
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n"
        "<tr><th align=\"left\" valign=\"top\">Key</th><th align=\"left\" valign=\"top\">Meaning</th></tr>\n"
        "<tr><td align=\"left\" valign=\"top\"><code>a|b</code></td>"
        "<td align=\"left\" valign=\"top\">see <a href=\"topic:t\">this | that</a> | x</td></tr>\n"
        "</table>\n"
        "<pre>pre  formatted **not bold**\nsecond</pre>\n"
        "<p>last</p>\n");
}

TEST(HelpCheck, ReportsBrokenLinksUnterminatedMarkupAndMissingKeywords) {
    // Everything here parses without error; these are flaws that only CheckHelpFile reports. They
    // come topic by topic, and within a topic links precede unterminated marks, which precede
    // keywords. "k; K" is one repeated keyword, named by its first spelling.
    HelpFile f = parse(
        "@topic a\n@title A\n@keywords k; K\n[[nowhere]] `open\n"
        "@topic b\n@title B\n**open and *half\n");
    std::vector<std::string> problems = CheckHelpFile(f);
    std::vector<std::string> expected = {
        "topic a: link to a missing topic: nowhere",
        "topic a: unterminated ` in: [[nowhere]] `open",
        "topic a: keyword twice: k",
        "topic b: unterminated ** in: **open and *half",
        "topic b: unterminated * in: **open and *half",
        "topic b: no keywords",
    };
    EXPECT_EQ(problems, expected);
    // The small file uses "shared" in both topics and still passes, so a keyword counts as
    // repeated only within a single topic.
    EXPECT_TRUE(CheckHelpFile(parse(kSmall)).empty());
}

// ---------------------------------------------------------------- the shipped manual

class ShippedHelp : public ::testing::Test {
protected:
    // Runs before each test of this fixture. If the manual cannot be loaded, the fatal failure
    // here keeps the test body from running on an empty file. The rendered topics are joined so a
    // test can ask whether a text appears anywhere in the manual.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(LoadHelpFile(kShipped, file, error)) << error;
        for (const HelpTopic& t : file.topics) all += RenderHelpTopic(file, t);
    }
    HelpFile file;
    // Holds HTML, not source text, so anything searched for in it must be escaped first.
    std::string all;
};

TEST_F(ShippedHelp, ParsesCleanly) {
    // Adds one failure per problem, so a single run lists everything that has to be corrected in
    // the manual.
    for (const std::string& p : CheckHelpFile(file)) ADD_FAILURE() << p;
    ASSERT_GE(file.contents(), 0);
    EXPECT_EQ(file.topics[file.contents()].id, "contents");
}

TEST_F(ShippedHelp, ContentsLinksToEveryTopic) {
    std::string contents = body(file, "contents");
    for (const HelpTopic& t : file.topics) {
        if (t.id == "contents") continue;
        // The closing quote is part of the search, so a link to a longer id that merely begins
        // with this one does not count. The renderer emits no anchor for a missing topic, so a
        // match also means that the link works.
        EXPECT_NE(contents.find("href=\"topic:" + t.id + "\""), std::string::npos) << t.id;
    }
}

TEST_F(ShippedHelp, AboutTopic) {
    // The window tests open the manual with this same keyword and expect the topic with id
    // "about", so it has to lead to exactly one topic.
    std::vector<int> about = file.topicsForKeyword("About OXE");
    ASSERT_EQ(about.size(), 1u);
    const HelpTopic& t = file.topics[about[0]];
    EXPECT_EQ(t.title, "About OXE");
    std::string html = RenderHelpBody(file, t);
    EXPECT_NE(html.find("OXE Editor"), std::string::npos);
    // KeyAboutOxeOpensThatTopicAndQuitCloses checks the version text as well; a new version number
    // means changing the manual and both tests together.
    EXPECT_NE(html.find("version 1.0"), std::string::npos);
}

TEST_F(ShippedHelp, CommonProblemsTopic) {
    int found = -1;
    for (size_t i = 0; i < file.topics.size(); ++i) {
        if (file.topics[i].title == "Common Problems") found = static_cast<int>(i);
    }
    ASSERT_GE(found, 0);
    // The lower-case keyword must lead to the topic found by title and to no other one.
    EXPECT_EQ(file.topicsForKeyword("common problems"), std::vector<int>{found});
    std::string html = RenderHelpBody(file, file.topics[found]);
    EXPECT_NE(html.find("Unable to write to initialization file"), std::string::npos);
}

TEST_F(ShippedHelp, MentionsEveryCommandKey) {
    // These may appear in any topic of the manual; the second list below is stricter and has to be
    // found in the commands topic.
    const char* keys[] = {
        "j",         "k",      "K",      "l",  "L",  "h",      "H",  "Ctrl+H", "w",      "W",
        "b",         "B",      "e",      "0",  "$",  "Return", "G",  "Ctrl+F", "Ctrl+B", "Ctrl+D",
        "Ctrl+U",    "Ctrl+E", "Ctrl+Y", "%",  "i",  "a",      "o",  "O",      "r",      "R",
        "c",         "cc",     "C",      "cw", "d",  "dd",     "dw", "D",      "Space",  "x",
        "y",         "yy",     "yw",     "p",  "P",  "J",      "u",  "U",      ".",      "Ctrl+C",
        "Ctrl+X",    "Ctrl+V", "Ctrl+Z", "/",  "?",  "n",      "N",  "\"",     "m",      "'",
        ":",         "Escape", "Ctrl+G", "F",  "Z",  "ZZ",     "1",  "9",      "d'",     "y'",
        ":e",        ":w",     ":q",     ":s", ":g", ":0",     ":9", "Tab",    "F1",     "Page Up",
        "Page Down", "Ctrl+L",
    };
    std::string commands = body(file, "commands");
    for (const char* k : keys) {
        // Searching for the whole code element keeps short keys apart: "d" is not satisfied by
        // <code>dd</code>. Escaping is needed for keys such as the double quote, which appears in
        // the page as <code>&quot;</code>.
        std::string code = "<code>" + HtmlEscape(k) + "</code>";
        EXPECT_NE(all.find(code), std::string::npos) << k;
    }
    // The command reference itself holds the command table's keys.
    for (const char* k :
         {"j",      "k",  "Ctrl+D", "Ctrl+U", "Ctrl+F", "Ctrl+B", "Ctrl+E", "Ctrl+Y", "i",
          "a",      "J",  "F",      "Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+Z", "o",      "O",
          "p",      "P",  "w",      "W",      "e",      "b",      "B",      "l",      "h",
          "Ctrl+H", "dd", "D",      "Space",  "x",      "Escape", "n",      "N",      "/",
          "?",      "cc", "C",      "yy",     "r",      "R",      "ZZ",     "G",      "Ctrl+G",
          "0",      "u",  ".",      "%",      ":",      "$",      "Return"}) {
        EXPECT_NE(commands.find("<code>" + HtmlEscape(k) + "</code>"), std::string::npos) << k;
    }
}

TEST_F(ShippedHelp, MentionsEveryMenuItem) {
    const char* items[] = {
        "New File...",
        "Open File...",
        "Save",
        "Save As...",
        "Print...",
        "Exit",
        "Undo",
        "Copy Selection",
        "Paste",
        "Cut Selection",
        "Foreward Search...",
        "Backward Search...",
        "Next Search",
        "Previous Search",
        "Search and Replace",
        "Command Mode",
        "Insert Mode",
        "Next Chunk",
        "Previous Chunk",
        "Goto Chunk...",
        "Top of Chunk",
        "Bottom of Chunk",
        "Split Current Chunk",
        "Remove Current Chunk",
        "Font...",
        "Colors...",
        "Settings...",
        "Clear buffers",
        "Diagnostics",
        "Contents...",
        "Index...",
        "About OXE...",
        "Lower",
    };
    std::string menus = body(file, "menus");
    for (const char* item : items) {
        // Menu items must be set in bold exactly as listed, dots included. With the tags in the
        // search, "Save" is not satisfied by "Save As...".
        EXPECT_NE(menus.find("<b>" + HtmlEscape(item) + "</b>"), std::string::npos) << item;
    }
}

TEST_F(ShippedHelp, DocumentsEveryIniSectionAndKey) {
    const char* keys[] = {
        "[Settings]",
        "Tab",
        "Working_dir",
        "Save_settings",
        "Autoindent",
        "Prompt",
        "Expand_tabs",
        "Print_margin",
        "Print_header",
        "Print_footer",
        "Print_small",
        "Print_height_small",
        "[Colors]",
        "Background",
        "Foreground",
        "[SizeAndShape]",
        "Left",
        "Top",
        "Right",
        "Bottom",
        "[FontCodes]",
        "lfHeight",
        "lfWidth",
        "lfEscapement",
        "lfOrientation",
        "lfWeight",
        "lfItalic",
        "lfUnderline",
        "lfStrikeOut",
        "lfCharSet",
        "lfOutPrecision",
        "lfClipPrecision",
        "lfQuality",
        "lfPitchAndFamily",
        "lfFaceName",
        "[Key Codes]",
        "Backspace",
        "Return",
        "Space",
        "Right arrow",
        "Left arrow",
        "Home key",
        "End key",
        "[Stored Menus]",
        "Menu Count",
        "Menu_0",
        "$XDG_CONFIG_HOME/oxe/oxe.ini",
        "~/.config/oxe/oxe.ini",
    };
    std::string ini = RenderHelpTopic(file, file.topics[file.find("ini-file")]);
    // Names are searched for as plain escaped text without surrounding tags, so the manual is free
    // to show them in a table, in code or in a preformatted block.
    for (const char* k : keys) EXPECT_NE(ini.find(HtmlEscape(k)), std::string::npos) << k;
    for (const char* value : {"917505", "1835009", "3735553", "21823489", "21692417", "21430273", "21954561",
                              "-144", "ffff00", "EMPTY"}) {
        EXPECT_NE(ini.find(value), std::string::npos) << value;
    }
}

TEST_F(ShippedHelp, DocumentsTheCommandLine) {
    std::string start = body(file, "starting");
    // These fragments are already HTML and are searched for without HtmlEscape. Options must be
    // code elements, while the message texts may stand in any markup that does not break them up.
    for (const char* opt :
         {"<code>-h</code>", "<code>-i</code>", "<code>-m</code>", "<code>/h</code>", "<code>--</code>",
          "Unrecognized option found:", "Problem parsing cmd line:", "standard error", "xvfb-run"}) {
        EXPECT_NE(start.find(opt), std::string::npos) << opt;
    }
}

// ---------------------------------------------------------------- the help window

void pressKey(QWidget* w, int key) {
    // sendEvent delivers straight to the widget before it returns, so no event loop or keyboard
    // focus is needed. It does not take ownership, which is why the events can live on the stack;
    // a posted event would have to be allocated on the heap.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class HelpWindowTest : public ::testing::Test {
protected:
    // The help window belongs to the process and not to the fixture, so one left open would carry
    // its topic, history and filter into the next test. HELP_QUIT needs no file name.
    void TearDown() override {
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
        EXPECT_FALSE(GetHelpWindowState().open);
    }
    // Finds the window through Qt's list of top-level widgets by object name, so the tests need no
    // access to the class behind it. Null means that no help window exists.
    static QWidget* window() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "oxeHelpWindow") return w;
        }
        return nullptr;
    }
    // Looks up a child by both type and object name. Null can mean either no window or no such
    // child, so tests check it before the first use where a missing part should be reported
    // clearly.
    template <class T>
    static T* part(const char* name) {
        QWidget* w = window();
        return w ? w->findChild<T*>(name) : nullptr;
    }
    // Message boxes raised during a test are read from its boxes list. As a member it lives until
    // after TearDown, so it also covers the closing HELP_QUIT.
    ScriptedInteraction user;
};

TEST_F(HelpWindowTest, KeyAboutOxeOpensThatTopicAndQuitCloses) {
    // For HELP_KEY the last argument carries the address of the keyword string, hence the cast to
    // an integer. HELP_PARTIALKEY passes its text in the same way.
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>("About OXE")));
    HelpWindowState st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.topic, "about");
    EXPECT_EQ(st.title, "About OXE");
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isWindow());
    EXPECT_NE(part<QTextBrowser>("helpBrowser")->toPlainText().indexOf("OXE Editor, version 1.0"), -1);
    EXPECT_EQ(window()->windowTitle().toStdString(), "OXE Editor Help - About OXE");
    EXPECT_TRUE(user.boxes.empty());

    EXPECT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_QUIT, 0));
    EXPECT_FALSE(GetHelpWindowState().open);
    // After HELP_QUIT the widget is gone at once, with no pending events to process, unlike a
    // window closed by the user.
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_QUIT, 0));  // nothing open: still fine
}

TEST_F(HelpWindowTest, OneWindowServesEveryCommand) {
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_CONTENTS, 0));
    QWidget* first = window();
    EXPECT_EQ(GetHelpWindowState().topic, "contents");
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>("about oxe")));
    // Comparing pointers shows that the second command reused the widget; the count below rules
    // out a second window with the same name.
    EXPECT_EQ(window(), first);
    EXPECT_EQ(GetHelpWindowState().topic, "about");
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) count += w->objectName() == "oxeHelpWindow";
    EXPECT_EQ(count, 1);
}

TEST_F(HelpWindowTest, LinksBackAndContents) {
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(window()->windowTitle().toStdString(), "OXE Editor Help");
    QTextBrowser* browser = part<QTextBrowser>("helpBrowser");
    ASSERT_NE(browser, nullptr);
    // Emitting the signal stands in for a mouse click, so the test does not depend on where the
    // link is drawn.
    emit browser->anchorClicked(QUrl("topic:chunks"));
    EXPECT_EQ(GetHelpWindowState().topic, "chunks");
    emit browser->anchorClicked(QUrl("topic:files"));
    EXPECT_EQ(GetHelpWindowState().topic, "files");
    emit browser->anchorClicked(QUrl("topic:no-such-topic"));
    emit browser->anchorClicked(QUrl("https://example.org/"));
    EXPECT_EQ(GetHelpWindowState().topic, "files");
    // Contents and chunks are the two earlier topics. The unknown topic and the web address
    // changed neither the page nor the history, so the first step back leads to chunks.
    EXPECT_EQ(GetHelpWindowState().historyDepth, 2);

    auto* back = part<QAbstractButton>("helpBack");
    ASSERT_NE(back, nullptr);
    back->click();
    EXPECT_EQ(GetHelpWindowState().topic, "chunks");
    back->click();
    EXPECT_EQ(GetHelpWindowState().topic, "contents");
    // With the history used up the button is disabled, and click() on a disabled button does
    // nothing, so the extra click below must leave the topic alone.
    EXPECT_FALSE(back->isEnabled());
    back->click();
    EXPECT_EQ(GetHelpWindowState().topic, "contents");

    emit browser->anchorClicked(QUrl("topic:marks"));
    part<QAbstractButton>("helpContents")->click();
    EXPECT_EQ(GetHelpWindowState().topic, "contents");
}

TEST_F(HelpWindowTest, PartialKeyShowsTheIndex) {
    // A separately loaded copy supplies the expected counts, so keywords can be added to the
    // manual without changing numbers in this test.
    HelpFile f;
    std::string error;
    ASSERT_TRUE(LoadHelpFile(kShipped, f, error));

    // A zero argument means no partial key: the filter is empty and the index lists every entry.
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_PARTIALKEY, 0));
    HelpWindowState st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.filter, "");
    EXPECT_EQ(st.indexEntries, static_cast<int>(f.index("").size()));
    EXPECT_EQ(st.topic, "contents");  // something is shown beside the index

    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_PARTIALKEY, reinterpret_cast<uintptr_t>("chun")));
    st = GetHelpWindowState();
    EXPECT_EQ(st.filter, "chun");
    EXPECT_EQ(st.indexEntries, static_cast<int>(f.index("chun").size()));
    EXPECT_GT(st.indexEntries, 1);

    // Typing in the filter narrows the list; Return shows the first keyword's topic.
    QLineEdit* filter = part<QLineEdit>("helpFilter");
    QListWidget* list = part<QListWidget>("helpIndex");
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(list, nullptr);
    // setText signals the change immediately, so the list is already filtered on the next line.
    filter->setText("split c");
    EXPECT_EQ(list->count(), static_cast<int>(f.index("split c").size()));
    ASSERT_GE(list->count(), 1);
    EXPECT_EQ(list->item(0)->text().toStdString(), "split chunk");
    emit filter->returnPressed();
    EXPECT_EQ(GetHelpWindowState().topic, "chunks");

    // A partial key naming exactly one topic shows it.
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_PARTIALKEY, reinterpret_cast<uintptr_t>("marks")));
    EXPECT_EQ(GetHelpWindowState().topic, "marks");
}

TEST_F(HelpWindowTest, IndexFilterKeys) {
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_PARTIALKEY, reinterpret_cast<uintptr_t>("print")));
    QLineEdit* filter = part<QLineEdit>("helpFilter");
    QListWidget* list = part<QListWidget>("helpIndex");
    // At least two entries are needed for the Down key to have somewhere to go.
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->currentRow(), 0);
    // The keys go to the filter field, yet the selection in the list moves, so a user can choose
    // an entry while typing. Two Ups from row 1 give row 0 twice: the selection stops at the top
    // and does not wrap around.
    pressKey(filter, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    pressKey(filter, Qt::Key_Up);
    pressKey(filter, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 0);
    // Each list item stores its topic's position in the file under Qt::UserRole. It is used below
    // as an index into a fresh copy of the same manual, which works because topics keep their file
    // order.
    int topic = list->item(0)->data(Qt::UserRole).toInt();
    pressKey(filter, Qt::Key_Return);
    HelpFile f;
    std::string error;
    ASSERT_TRUE(LoadHelpFile(kShipped, f, error));
    EXPECT_EQ(GetHelpWindowState().topic, f.topics[topic].id);
}

TEST_F(HelpWindowTest, ClosedByTheUserThenOpenedAgain) {
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_CONTENTS, 0));
    window()->close();
    // Deletion of a closed window can be deferred to the event loop, and none is running here.
    // Delivering the deferred deletes by hand lets window() see the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window(), nullptr);
    EXPECT_FALSE(GetHelpWindowState().open);
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>("About OXE")));
    EXPECT_TRUE(GetHelpWindowState().open);
    EXPECT_EQ(GetHelpWindowState().topic, "about");
}

TEST_F(HelpWindowTest, UnknownKeywordShowsTheIndexFilteredByIt) {
    // An unknown keyword is not a failure: the call succeeds and the window opens. The message
    // goes to the status text and no box appears.
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>("no such thing")));
    HelpWindowState st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.filter, "no such thing");
    EXPECT_EQ(st.indexEntries, 0);
    EXPECT_EQ(st.status, "No topic carries the keyword \"no such thing\".");
    EXPECT_TRUE(user.boxes.empty());
}

TEST_F(HelpWindowTest, MissingFileIsReported) {
    EXPECT_FALSE(WinHelp(nullptr, "no_such_help_file.hlp", HELP_CONTENTS, 0));
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Unable to open help file: no_such_help_file.hlp");
    EXPECT_EQ(user.boxes[0].title, "Help");
    // The mask keeps only the bits that select the buttons, so an icon flag in the style does not
    // matter.
    EXPECT_EQ(user.boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(GetHelpWindowState().open);
    EXPECT_EQ(window(), nullptr);

    // Empty and null names are reported like a missing file, one box each, which brings the total
    // to three.
    EXPECT_FALSE(WinHelp(nullptr, "", HELP_CONTENTS, 0));
    EXPECT_FALSE(WinHelp(nullptr, nullptr, HELP_CONTENTS, 0));
    EXPECT_EQ(user.boxes.size(), 3u);
}

TEST_F(HelpWindowTest, MalformedFileIsReported) {
    TempDir dir;
    std::string bad = dir.write("bad.hlp", "@topic a\n@title A\n@oops\n");
    EXPECT_FALSE(WinHelp(nullptr, bad.c_str(), HELP_CONTENTS, 0));
    ASSERT_EQ(user.boxes.size(), 1u);
    // The reader's own message, line number included, follows on a second line below the path.
    EXPECT_EQ(user.boxes[0].text, "Unable to open help file: " + bad + "\nline 3: unknown directive @oops");
    EXPECT_EQ(user.boxes[0].title, "Help");
    EXPECT_EQ(window(), nullptr);

    // An open window keeps its file when another one cannot be read.
    ASSERT_TRUE(WinHelp(nullptr, kShipped.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>("About OXE")));
    EXPECT_FALSE(WinHelp(nullptr, bad.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(GetHelpWindowState().topic, "about");
}

TEST_F(HelpWindowTest, FileTextIsNeverTakenAsMarkup) {
    TempDir dir;
    // The body contains "&amp;" literally, so correct output has to escape the ampersand again.
    // Were it passed through, the page would show a bare "&".
    std::string path = dir.write("esc.hlp",
                                 "@topic contents\n@title <b>Bold?</b>\n@keywords <i>key</i>\n"
                                 "<img src=x> &amp; <a href=\"topic:contents\">raw link</a>\n");
    ASSERT_TRUE(WinHelp(nullptr, path.c_str(), HELP_CONTENTS, 0));
    QTextBrowser* browser = part<QTextBrowser>("helpBrowser");
    // toPlainText returns what the reader sees. A tag taken as markup would vanish from it, so
    // finding the tags here shows that they were displayed as text.
    QString text = browser->toPlainText();
    EXPECT_NE(text.indexOf("<b>Bold?</b>"), -1);
    EXPECT_NE(text.indexOf("<img src=x> &amp; <a href=\"topic:contents\">raw link</a>"), -1);
    EXPECT_EQ(part<QListWidget>("helpIndex")->item(0)->text(), "<i>key</i>");
}

TEST_F(HelpWindowTest, ChangedFileIsReadAgain) {
    TempDir dir;
    std::string path = dir.write("a.hlp", "@topic contents\n@title First Version\n@keywords k\n");
    ASSERT_TRUE(WinHelp(nullptr, path.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(GetHelpWindowState().title, "First Version");
    // The path stays the same and the window is still open, so the name alone cannot decide
    // whether to reload. The new title has another length, so the file size changes even if both
    // writes fall within one timestamp step.
    dir.write("a.hlp", "@topic contents\n@title Second, longer version\n@keywords k\n");
    ASSERT_TRUE(WinHelp(nullptr, path.c_str(), HELP_CONTENTS, 0));
    EXPECT_EQ(GetHelpWindowState().title, "Second, longer version");
}

TEST_F(HelpWindowTest, OtherCommandsAreRefused) {
    // Unsupported commands return false quietly, even with a readable file: no window and no
    // message box, unlike a file that cannot be opened.
    EXPECT_FALSE(WinHelp(nullptr, kShipped.c_str(), HELP_CONTEXT, 1));
    EXPECT_FALSE(WinHelp(nullptr, kShipped.c_str(), 0x7777, 0));
    EXPECT_EQ(window(), nullptr);
    EXPECT_TRUE(user.boxes.empty());
}

// ---------------------------------------------------------------- finding the file

TEST(HelpLookup, NameWithDirectoryIsTakenAsGiven) {
    TempDir dir;
    std::string path = dir.write("x.hlp", "@topic a\n@title A\n");
    EXPECT_EQ(FindHelpFile(path.c_str()), path);
    EXPECT_EQ(FindHelpFile((dir.path + "/missing.hlp").c_str()), "");
    EXPECT_EQ(FindHelpFile(dir.path.c_str()), "");  // a directory is no help file
    EXPECT_EQ(FindHelpFile(""), "");
    EXPECT_EQ(FindHelpFile(nullptr), "");
}

TEST(HelpLookup, CurrentDirectoryThenBesideTheProgram) {
    TempDir dir;
    // The process id keeps the name apart from real help files and from another run of this test
    // using the same program directory.
    const std::string name = "oxe_lookup_test_" + std::to_string(getpid()) + ".hlp";
    std::string beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromStdString(name)).toStdString();
    write_all(beside, "@topic a\n@title A\n");
    // Has to be created before the chdir, since saved() is the directory the test returns to near
    // the end.
    CwdGuard back;
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    // The current directory holds no such file yet, so the copy beside the program is found.
    EXPECT_EQ(FindHelpFile(name.c_str()), beside);
    std::string here = dir.write(name, "@topic b\n@title B\n");
    std::string real = real_path(here);
    ASSERT_NE(real, "");
    // Both sides are reduced to canonical paths, because the result may be relative or the
    // temporary directory may be reached through a symbolic link.
    EXPECT_EQ(QFileInfo(QString::fromStdString(FindHelpFile(name.c_str()))).canonicalFilePath().toStdString(),
              real);
    // "./name" has a directory part: only the current directory counts.
    std::remove(here.c_str());
    EXPECT_EQ(FindHelpFile(("./" + name).c_str()), "");
    EXPECT_EQ(FindHelpFile(name.c_str()), beside);

    // With the starting directory restored and the copy beside the program removed, no place is
    // left to find the name, and the result is an empty string.
    ASSERT_EQ(chdir(back.saved().c_str()), 0);
    std::remove(beside.c_str());
    EXPECT_EQ(FindHelpFile(name.c_str()), "");
}

// An install keeps the program in bin/ and its data in share/oxe/ beside it, under any prefix.
TEST(HelpLookup, DataDirectoryOfTheInstallTheProgramIsIn) {
    const std::string name = "oxe_share_test_" + std::to_string(getpid()) + ".hlp";
    std::string exe = ExecutableDirectory();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe, QCoreApplication::applicationDirPath().toStdString());
    // Dropping the last component gives the prefix: a program in /opt/oxe/bin has the prefix
    // /opt/oxe and its data in /opt/oxe/share/oxe.
    std::string prefix = exe.substr(0, exe.find_last_of('/'));
    std::string share = prefix + "/share/oxe";
    // mkpath creates missing parent directories too and accepts a directory that already exists.
    QDir().mkpath(QString::fromStdString(share));
    std::string installed = share + "/" + name;
    write_all(installed, "@topic a\n@title A\n");
    EXPECT_EQ(FindHelpFile(name.c_str()), installed);  // no "../" in the path shown
    // Beside the program comes first.
    std::string beside = exe + "/" + name;
    write_all(beside, "@topic b\n@title B\n");
    EXPECT_EQ(FindHelpFile(name.c_str()), beside);
    std::remove(beside.c_str());
    std::remove(installed.c_str());
    EXPECT_EQ(FindHelpFile(name.c_str()), "");
}

}  // namespace
