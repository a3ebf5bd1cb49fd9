/*
 * Reads the help text into topics, answers keyword and index queries on them, and renders a topic
 * to HTML. Text passes through the parser line by line into a HelpFile whose body lines stay raw;
 * markup is interpreted only when a topic is rendered. Rendering groups those lines into blocks,
 * then runs each finished block except preformatted text through the inline pass. The same
 * rendering serves as the checker: given a problem list, it records faults it otherwise passes
 * over silently. A HelpFile has to be filled before it is queried, and topic numbers handed out
 * are positions in its topic vector.
 */
#include "platform/help_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Enforced while reading, so an oversized file is refused before it is held in memory whole.
const size_t kMaxHelpFileSize = 8 * 1024 * 1024;

// True for the empty string too. Callers rely on that: once a line is known not to be blank, its
// first character may be read.
bool isBlank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// compare() clamps the length to what the string has, so a string shorter than the prefix simply
// compares unequal.
bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Ids are limited to characters that need no escaping in markup, so an id can stand in a link or a
// message as it is. The loop variable is unsigned because isalnum() is undefined for negative char
// values.
bool validId(const std::string& id) {
    if (id.empty()) return false;
    for (unsigned char c : id) {
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
    }
    return true;
}

std::string lineMsg(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Characters that a backslash makes literal.
bool escapable(char c) { return c == '\\' || c == '`' || c == '*' || c == '[' || c == ']' || c == '|'; }

// Position of token at or after from, skipping escaped characters; npos when absent.
size_t findUnescaped(const std::string& s, size_t from, const char* token) {
    size_t n = std::strlen(token);
    for (size_t i = from; i < s.size(); ++i) {
        // Skipping both characters keeps an escaped token from matching. In a\`b` the backtick at
        // 2 is passed over and the one at 4 is returned. A backslash before any other character,
        // or at the end, is ordinary text.
        if (s[i] == '\\' && i + 1 < s.size() && escapable(s[i + 1])) {
            ++i;
            continue;
        }
        if (s.compare(i, n, token) == 0) return i;
    }
    return std::string::npos;
}

// Text with its escapes taken out, HTML-escaped.
std::string plainText(const std::string& s) {
    // Used where markup must not be interpreted, such as code spans. Escapes come out first and
    // HTML escaping follows, so \* gives a plain asterisk and a literal < still becomes an entity.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && escapable(s[i + 1])) ++i;
        out += s[i];
    }
    return HtmlEscape(out);
}

// Renders one topic. It keeps references to the file and topic, which must outlive it. Body lines
// collect in para_, list_, table_ or pre_, and at most one of these is non-empty at a time,
// because starting one kind of block flushes the others. A null problems pointer turns reporting
// off without changing the HTML.
class Renderer {
public:
    Renderer(const HelpFile& file, const HelpTopic& topic, std::vector<std::string>* problems)
        : file_(file), topic_(topic), problems_(problems) {}

    // Scans left to right and emits HTML for one block's text. An opening marker without its
    // partner is reported and output literally, and scanning resumes just after it, so the rest of
    // the text still renders. Bold and italic contents recurse; code contents do not.
    std::string inlineHtml(const std::string& s) {
        std::string out;
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\\' && i + 1 < s.size() && escapable(s[i + 1])) {
                out += HtmlEscape(std::string(1, s[i + 1]));
                i += 2;
            } else if (c == '`') {
                size_t end = findUnescaped(s, i + 1, "`");
                if (end == std::string::npos) {
                    problem("unterminated ` in: " + s);
                    out += "`";
                    ++i;
                } else {
                    out += "<code>" + plainText(s.substr(i + 1, end - i - 1)) + "</code>";
                    i = end + 1;
                }
            } else if (c == '*' && s.compare(i, 2, "**") == 0) {
                size_t end = findUnescaped(s, i + 2, "**");
                if (end == std::string::npos) {
                    problem("unterminated ** in: " + s);
                    out += "**";
                    i += 2;
                } else {
                    out += "<b>" + inlineHtml(s.substr(i + 2, end - i - 2)) + "</b>";
                    i = end + 2;
                }
            } else if (c == '*' && i + 1 < s.size() && s[i + 1] != ' ') {
                size_t end = findUnescaped(s, i + 1, "*");
                // A closing asterisk directly after a space does not count as an end. Since end is
                // past i, the index end - 1 is valid.
                if (end == std::string::npos || s[end - 1] == ' ') {
                    problem("unterminated * in: " + s);
                    out += "*";
                    ++i;
                } else {
                    out += "<i>" + inlineHtml(s.substr(i + 1, end - i - 1)) + "</i>";
                    i = end + 1;
                }
            } else if (c == '[' && s.compare(i, 2, "[[") == 0) {
                size_t end = findUnescaped(s, i + 2, "]]");
                if (end == std::string::npos) {
                    problem("unterminated [[ in: " + s);
                    out += "[[";
                    i += 2;
                } else {
                    out += link(s.substr(i + 2, end - i - 2));
                    i = end + 2;
                }
            } else {
                out += HtmlEscape(std::string(1, c));
                ++i;
            }
        }
        return out;
    }

    // Classifies each line and either appends it to the open block or flushes and starts another.
    // The order of the tests matters: blank lines are handled first, so the later line[0] reads
    // are valid.
    std::string body() {
        out_.clear();
        for (const std::string& raw : topic_.body) {
            std::string line = raw;
            // The parser stores @@ lines unchanged, so the first @ is dropped here, before the
            // line is classified.
            if (startsWith(line, "@@")) line = line.substr(1);
            if (isBlank(line)) {
                flushAll();
            } else if (!list_.empty() && startsWith(line, "  ")) {
                list_.back() += " " + trim(line);
            } else if (startsWith(line, "    ") || line[0] == '\t') {
                flushParagraph();
                // Matters only for a line starting with a tab, since four spaces under an open
                // list were taken by the branch above.
                flushList();
                flushTable();
                pre_.push_back(line[0] == '\t' ? line.substr(1) : line.substr(4));
            } else if (startsWith(line, "== ") || startsWith(line, "= ")) {
                flushAll();
                bool small = line[1] == '=';
                std::string text = trim(line.substr(small ? 3 : 2));
                out_ += small ? "<h3>" : "<h2>";
                out_ += inlineHtml(text);
                out_ += small ? "</h3>\n" : "</h2>\n";
            } else if (startsWith(line, "* ")) {
                flushParagraph();
                flushTable();
                flushPre();
                list_.push_back(trim(line.substr(2)));
            } else if (line[0] == '|') {
                flushParagraph();
                flushList();
                flushPre();
                table_.push_back(line);
            } else {
                flushList();
                flushTable();
                flushPre();
                para_.push_back(trim(line));
            }
        }
        flushAll();
        return out_;
    }

private:
    void problem(const std::string& what) {
        // The topic id is put in front because CheckHelpFile gathers the messages of all topics in
        // one list.
        if (problems_) problems_->push_back("topic " + topic_.id + ": " + what);
    }

    // Takes the text between the brackets. The shown text is the part after the first unescaped
    // bar, else the target's title, else the id itself. A missing target yields that text without
    // an anchor, so the reader never gets a dead link.
    std::string link(const std::string& inner) {
        size_t bar = findUnescaped(inner, 0, "|");
        std::string id = trim(bar == std::string::npos ? inner : inner.substr(0, bar));
        std::string text = bar == std::string::npos ? std::string() : trim(inner.substr(bar + 1));
        int target = file_.find(id);
        std::string shown;
        if (!text.empty()) {
            shown = inlineHtml(text);
        } else if (target >= 0) {
            shown = HtmlEscape(file_.topics[target].title);
        } else {
            shown = plainText(id);
        }
        if (target < 0) {
            problem("link to a missing topic: " + id);
            return shown;
        }
        return "<a href=\"topic:" + HtmlEscape(id) + "\">" + shown + "</a>";
    }

    // The order of the calls does not affect the output, as no more than one buffer holds
    // anything.
    void flushAll() {
        flushParagraph();
        flushList();
        flushTable();
        flushPre();
    }

    // Lines are joined before the inline pass, so emphasis or a link may begin on one line and end
    // on the next.
    void flushParagraph() {
        if (para_.empty()) return;
        std::string joined;
        for (const std::string& p : para_) {
            if (!joined.empty()) joined += ' ';
            joined += p;
        }
        out_ += "<p>" + inlineHtml(joined) + "</p>\n";
        para_.clear();
    }

    void flushList() {
        if (list_.empty()) return;
        out_ += "<ul>\n";
        for (const std::string& item : list_) out_ += "<li>" + inlineHtml(item) + "</li>\n";
        out_ += "</ul>\n";
        list_.clear();
    }

    void flushPre() {
        if (pre_.empty()) return;
        out_ += "<pre>";
        for (size_t i = 0; i < pre_.size(); ++i) {
            if (i) out_ += '\n';
            // Only HTML escaping is applied here; backslashes and asterisks stay as written.
            out_ += HtmlEscape(pre_[i]);
        }
        out_ += "</pre>\n";
        pre_.clear();
    }

    // Cells of a table row: split at '|' outside escapes, code spans and links.
    static std::vector<std::string> cells(const std::string& row) {
        // The outer bars are removed first, or they would produce empty cells at both ends. "| a |
        // [[x|y]] |" gives the two cells "a" and "[[x|y]]".
        std::string s = trim(row);
        if (!s.empty() && s[0] == '|') s.erase(0, 1);
        if (s.size() >= 1 && s.back() == '|' && !(s.size() >= 2 && s[s.size() - 2] == '\\')) s.pop_back();
        std::vector<std::string> result;
        std::string cell;
        bool code = false;
        int linkDepth = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '\\' && i + 1 < s.size() && escapable(s[i + 1])) {
                // The backslash is kept, because the cell goes through inlineHtml later. Dropping
                // it here would turn an escaped character back into markup.
                cell += c;
                cell += s[++i];
                continue;
            }
            if (c == '`') code = !code;
            if (!code && s.compare(i, 2, "[[") == 0) {
                ++linkDepth;
                cell += "[[";
                ++i;
                continue;
            }
            if (!code && linkDepth > 0 && s.compare(i, 2, "]]") == 0) {
                --linkDepth;
                cell += "]]";
                ++i;
                continue;
            }
            if (c == '|' && !code && linkDepth == 0) {
                result.push_back(trim(cell));
                cell.clear();
                continue;
            }
            cell += c;
        }
        // The last cell has no bar after it. This push also means a row always has at least one
        // cell, perhaps an empty one.
        result.push_back(trim(cell));
        return result;
    }

    // Accepts one or more dashes in every cell, with an optional colon at either end, as in
    // ":--:". The colons are tolerated but have no effect on alignment. A single empty cell makes
    // the row ordinary data.
    static bool separatorRow(const std::vector<std::string>& cs) {
        for (const std::string& c : cs) {
            std::string t = c;
            if (!t.empty() && t.front() == ':') t.erase(0, 1);
            if (!t.empty() && t.back() == ':') t.pop_back();
            if (t.empty() || t.find_first_not_of('-') != std::string::npos) return false;
        }
        return !cs.empty();
    }

    void flushTable() {
        if (table_.empty()) return;
        std::vector<std::vector<std::string>> rows;
        std::vector<bool> header;
        for (const std::string& r : table_) {
            std::vector<std::string> cs = cells(r);
            if (separatorRow(cs)) {
                // Marks the last row kept, and the separator itself is not stored. For |a|b|,
                // |---|---|, |1|2| the result is one header row and one data row. A separator with
                // no row above it is just dropped.
                if (!header.empty()) header.back() = true;
                continue;
            }
            rows.push_back(cs);
            header.push_back(false);
        }
        out_ += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n";
        for (size_t r = 0; r < rows.size(); ++r) {
            const char* tag = header[r] ? "th" : "td";
            out_ += "<tr>";
            for (const std::string& c : rows[r]) {
                out_ += std::string("<") + tag + " align=\"left\" valign=\"top\">" + inlineHtml(c) + "</" +
                        tag + ">";
            }
            out_ += "</tr>\n";
        }
        out_ += "</table>\n";
        table_.clear();
    }

    const HelpFile& file_;
    const HelpTopic& topic_;
    std::vector<std::string>* problems_;
    std::string out_;
    std::vector<std::string> para_;
    std::vector<std::string> list_;
    std::vector<std::string> table_;
    std::vector<std::string> pre_;
};

// Expects both arguments folded already. A word starts at position 0 or after a non-alphanumeric
// character: "fi" matches "open file" at 5, while "pen" does not match at 1. The partial may
// itself span words, as "open f" does.
bool wordStartMatch(const std::string& folded, const std::string& partial) {
    if (partial.empty()) return true;
    for (size_t i = 0; i + partial.size() <= folded.size(); ++i) {
        bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(folded[i - 1]));
        if (start && folded.compare(i, partial.size(), partial) == 0) return true;
    }
    return false;
}

}  // namespace

// Quotes are replaced as well, so the result can also stand inside a quoted attribute, as link()
// uses it. Working in one pass keeps the ampersands it adds from being escaped again.
std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string HelpFold(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // An explicit ASCII range keeps the result independent of the locale and leaves the bytes
        // of multibyte UTF-8 characters alone.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

int HelpFile::find(const std::string& id) const {
    for (size_t i = 0; i < topics.size(); ++i) {
        if (topics[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int HelpFile::contents() const {
    int c = find("contents");
    if (c >= 0) return c;
    return topics.empty() ? -1 : 0;
}

std::vector<int> HelpFile::topicsForKeyword(const std::string& keyword) const {
    std::vector<int> result;
    std::string key = HelpFold(trim(keyword));
    // A blank keyword matches nothing here, whereas index() treats a blank partial as a request
    // for everything.
    if (key.empty()) return result;
    for (size_t i = 0; i < topics.size(); ++i) {
        for (const std::string& k : topics[i].keywords) {
            if (HelpFold(k) == key) {
                result.push_back(static_cast<int>(i));
                // One match is enough; a topic that repeats the keyword must still appear once.
                break;
            }
        }
    }
    return result;
}

// Collects the matching keywords with their folded form and prefix flag, sorts them, then strips
// the helpers. A keyword shared by two topics gives two entries, one for each.
std::vector<HelpIndexEntry> HelpFile::index(const std::string& partial) const {
    std::string p = HelpFold(trim(partial));
    struct Candidate {
        HelpIndexEntry entry;
        std::string folded;
        bool prefix;
    };
    std::vector<Candidate> found;
    for (size_t t = 0; t < topics.size(); ++t) {
        for (const std::string& k : topics[t].keywords) {
            std::string f = HelpFold(k);
            bool dup = false;
            for (const Candidate& c : found) {
                // Duplicates count only within one topic: "Open" and "open" there yield one entry,
                // in the spelling that came first.
                if (c.entry.topic == static_cast<int>(t) && c.folded == f) dup = true;
            }
            if (dup || !wordStartMatch(f, p)) continue;
            // With an empty partial the comparison covers zero characters and holds for every
            // keyword, so all entries fall in the first group and the list is plainly
            // alphabetical.
            found.push_back({{k, static_cast<int>(t)}, f, f.compare(0, p.size(), p) == 0});
        }
    }
    // Prefix matches go first. For "fi", "file" precedes "open file". The sort is stable, so
    // entries equal in keyword and title keep their file order.
    std::stable_sort(found.begin(), found.end(), [this](const Candidate& a, const Candidate& b) {
        if (a.prefix != b.prefix) return a.prefix;
        if (a.folded != b.folded) return a.folded < b.folded;
        return HelpFold(topics[a.entry.topic].title) < HelpFold(topics[b.entry.topic].title);
    });
    std::vector<HelpIndexEntry> result;
    result.reserve(found.size());
    for (const Candidate& c : found) result.push_back(c.entry);
    return result;
}

// Parses into a local HelpFile and moves it to out only on success, so after a failure out has no
// topics rather than some of them. The first fault ends the parse.
bool ParseHelpText(const std::string& input, HelpFile& out, std::string& error) {
    out.topics.clear();
    error.clear();
    std::string text = input;
    // Drops a UTF-8 byte order mark, which would otherwise hide the @ of the first directive.
    if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);

    std::vector<std::string> lines;
    {
        std::string line;
        std::istringstream in(text);
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }

    HelpFile file;
    // Points into file.topics, so it goes stale whenever that vector grows. It is reassigned right
    // after each emplace_back and must not be used in between.
    HelpTopic* current = nullptr;
    bool bodyStarted = false;

    // Closes the current topic, both at the next @topic and at the end of the text. A missing
    // title is reported at the line of the topic's own directive. Blank lines at the end of the
    // body are dropped; those inside it stay, as they separate blocks.
    auto finish = [&]() -> bool {
        if (!current) return true;
        if (current->title.empty()) {
            error = lineMsg(current->line, "topic '" + current->id + "' has no @title");
            return false;
        }
        while (!current->body.empty() && isBlank(current->body.back())) current->body.pop_back();
        return true;
    };

    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        int lineNo = static_cast<int>(n + 1);
        if (line.find('\0') != std::string::npos) {
            error = lineMsg(lineNo, "a zero byte in the text");
            return false;
        }
        // Tested before anything else about the line's meaning, so a comment inside a body
        // vanishes without ending the paragraph around it. Body text starting with @# has to be
        // written @@#.
        if (startsWith(line, "@#")) continue;
        if (!line.empty() && line[0] == '@' && !startsWith(line, "@@")) {
            size_t end = line.find_first_of(" \t");
            // For "@title Foo" the blank is at 6, so five characters from position 1 give "title".
            // A lone @ gives an empty word and ends up as an unknown directive.
            std::string word = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            std::string rest = end == std::string::npos ? std::string() : trim(line.substr(end));
            if (word == "topic") {
                // Has to run before the new topic is added, while current still points at the
                // previous one.
                if (!finish()) return false;
                if (!validId(rest)) {
                    error = lineMsg(lineNo, "bad topic id '" + rest + "'");
                    return false;
                }
                if (file.find(rest) >= 0) {
                    error = lineMsg(lineNo, "topic '" + rest + "' defined twice");
                    return false;
                }
                file.topics.emplace_back();
                current = &file.topics.back();
                current->id = rest;
                current->line = lineNo;
                bodyStarted = false;
            } else if (word == "title" || word == "keywords") {
                if (!current) {
                    error = lineMsg(lineNo, "@" + word + " outside a topic");
                    return false;
                }
                if (bodyStarted) {
                    error = lineMsg(lineNo, "@" + word + " after the body began");
                    return false;
                }
                if (word == "title") {
                    // An empty title means none has been set yet, which is why an empty @title is
                    // refused below.
                    if (!current->title.empty()) {
                        error = lineMsg(lineNo, "a second @title");
                        return false;
                    }
                    if (rest.empty()) {
                        error = lineMsg(lineNo, "an empty @title");
                        return false;
                    }
                    current->title = rest;
                } else {
                    size_t before = current->keywords.size();
                    std::string item;
                    std::istringstream parts(rest);
                    while (std::getline(parts, item, ';')) {
                        item = trim(item);
                        if (!item.empty()) current->keywords.push_back(item);
                    }
                    // Empty items are skipped, so "a; ; b" adds two keywords, but a directive that
                    // adds none at all is an error.
                    if (current->keywords.size() == before) {
                        error = lineMsg(lineNo, "@keywords without a keyword");
                        return false;
                    }
                }
            } else {
                error = lineMsg(lineNo, "unknown directive @" + word);
                return false;
            }
            continue;
        }
        if (!current) {
            if (isBlank(line)) continue;
            error = lineMsg(lineNo, "text outside a topic");
            return false;
        }
        // Blank lines before the first body line are skipped and do not start the body, so
        // directives may still follow them.
        if (!bodyStarted && isBlank(line)) continue;
        current->body.push_back(line);
        bodyStarted = true;
    }
    if (!finish()) return false;
    // Reached when the text has nothing but blank lines and comments.
    if (file.topics.empty()) {
        error = "the file holds no topic";
        return false;
    }
    out = std::move(file);
    return true;
}

bool LoadHelpFile(const std::string& path, HelpFile& out, std::string& error) {
    // Binary mode passes the bytes through unchanged; the parser removes the carriage returns
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    // The last block is usually short, and read() then reports failure although bytes arrived. The
    // gcount() test keeps them; the next read delivers nothing and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxHelpFileSize) {
            error = "the file is too large";
            return false;
        }
    }
    if (in.bad()) {
        error = "a read error";
        return false;
    }
    return ParseHelpText(text, out, error);
}

std::vector<std::string> CheckHelpFile(const HelpFile& file) {
    std::vector<std::string> problems;
    for (const HelpTopic& t : file.topics) {
        Renderer r(file, t, &problems);
        // The HTML is discarded; rendering is done for the problems it reports.
        r.body();
        if (t.keywords.empty()) problems.push_back("topic " + t.id + ": no keywords");
        for (size_t i = 0; i < t.keywords.size(); ++i) {
            // Compares each pair once, ignoring letter case, so "Open; open" gives one message and
            // a keyword written three times gives three.
            for (size_t j = i + 1; j < t.keywords.size(); ++j) {
                if (HelpFold(t.keywords[i]) == HelpFold(t.keywords[j])) {
                    problems.push_back("topic " + t.id + ": keyword twice: " + t.keywords[i]);
                }
            }
        }
    }
    return problems;
}

std::string RenderHelpBody(const HelpFile& file, const HelpTopic& topic) {
    Renderer r(file, topic, nullptr);
    return r.body();
}

std::string RenderHelpTopic(const HelpFile& file, const HelpTopic& topic) {
    // The title is only escaped, so inline markup in a title shows as typed.
    return "<h1>" + HtmlEscape(topic.title) + "</h1>\n" + RenderHelpBody(file, topic);
}
