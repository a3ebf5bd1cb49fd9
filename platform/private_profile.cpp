/*
 * Reads and edits sectioned key=value text by splitting a file into lines, changing only the lines
 * concerned and joining all of them again. Reads get their lines through linesOf, which picks
 * either the open batch's copy or a fresh read, then search with findSection and findKey. Writes
 * go through applyWrite, which works on lines in memory and says whether anything needs saving;
 * replaceFile then puts the result on disk. The one shared state is open_batch, set by a batch's
 * constructor and cleared by its destructor, with no locking around it. While it is set, reads and
 * writes naming that file stay in memory until commit.
 */
#include "platform/private_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"

namespace {

// Text and line end are kept apart so that untouched lines, mixed line ends included, are written
// back byte for byte.
struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\n", "\r\n" or "" for a last line without one
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A trailing '\r' is dropped as well: a last line without '\n' keeps its '\r' in the text, and it
// must not become part of a value.
std::string trim(const std::string& s) {
    std::string::size_type b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Folds only A to Z, whatever the locale; other bytes, such as accented letters, must match
// exactly.
bool sameName(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// "[name]" (blanks allowed around and inside the brackets).
bool sectionName(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.empty() || t[0] != '[') return false;
    std::string::size_type close = t.find(']');
    // For "[ab]" the bracket is at 3, so 2 characters from position 1 are taken. Without a closing
    // bracket the rest of the line is the name, and text after the bracket is ignored.
    name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// "key = value"; comments (';') and lines without '=' are no keys.
bool keyLine(const std::string& line, std::string& key, std::string* value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    std::string::size_type eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    if (value) {
        std::string v = trim(t.substr(eq + 1));
        // Quotes go after the trimming, so blanks inside them survive: a value of " x " in quotes
        // keeps both blanks. A lone quote is left as it is.
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        *value = v;
    }
    return true;
}

// Missing is kept apart from failed because a write may create a missing file but must not replace
// one it could not read.
enum class ReadResult { ok, missing, failed };

// On missing or failed, lines is left empty, so readers that ignore the result simply find no
// sections.
ReadResult readLines(const char* file, std::vector<Line>& lines) {
    lines.clear();
    FILE* f = std::fopen(file, "rb");
    if (!f) return errno == ENOENT ? ReadResult::missing : ReadResult::failed;
    std::string data;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return ReadResult::failed;
    std::string::size_type pos = 0;
    while (pos < data.size()) {
        std::string::size_type nl = data.find('\n', pos);
        Line l;
        if (nl == std::string::npos) {
            l.text = data.substr(pos);
            pos = data.size();
        } else {
            // For "a\r\nb" the '\n' is at 2 and end steps back to 1: the text is "a", the line end
            // both bytes, and the next line starts at 3. The final "b" gets an empty line end.
            std::string::size_type end = nl;
            if (end > pos && data[end - 1] == '\r') --end;
            l.text = data.substr(pos, end - pos);
            l.eol = data.substr(end, nl + 1 - end);
            pos = nl + 1;
        }
        lines.push_back(l);
    }
    return ReadResult::ok;
}

// Index of the first line of the first section called name, or -1; end receives the index of
// the line after the section.
int findSection(const std::vector<Line>& lines, const char* name, int& end) {
    int n = static_cast<int>(lines.size());
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (sectionName(lines[i].text, s) && sameName(s, name)) {
            // The section runs up to the next header of whatever name, or to the end of the file,
            // so end may equal the number of lines.
            int j = i + 1;
            while (j < n && !sectionName(lines[j].text, s)) ++j;
            end = j;
            return i;
        }
    }
    end = -1;
    return -1;
}

// Searches from up to but not including to, and returns the first match or -1. Each key line
// passed on the way overwrites value, so it means something only when a line was found.
int findKey(const std::vector<Line>& lines, int from, int to, const char* key, std::string* value) {
    std::string k;
    for (int i = from; i < to; ++i)
        if (keyLine(lines[i].text, k, value) && sameName(k, key)) return i;
    return -1;
}

int copyOut(const std::string& s, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = static_cast<int>(s.size());
    // One byte is kept for the terminator: "hello" into 4 bytes gives "hel" and returns 3.
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, s.data(), static_cast<std::size_t>(n));
    buffer[n] = 0;
    return n;
}

// Names, each ending with a zero, and a second zero after the last.
int copyList(const std::vector<std::string>& names, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // A single byte has no room for the two zeros of a cut list, and size - 2 would be negative
    // below.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    int pos = 0;
    for (const std::string& name : names) {
        int n = static_cast<int>(name.size());
        // The last byte is held back for the closing zero. With size 6, "ab" takes 3 bytes; "cd"
        // would need 3 + 2 + 1 = 6, more than 5, so only "c" is copied, two zeros follow and the
        // result is 4.
        if (pos + n + 1 > size - 1) {
            // Cut: keep what fits and end with two zeros.
            int room = size - 2 - pos;
            // Room can be 0 or even -1 when the names before filled the buffer; the zeros written
            // below then end the list over the previous terminator.
            if (room > 0) {
                std::memcpy(buffer + pos, name.data(), static_cast<std::size_t>(room));
                pos += room;
            }
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), static_cast<std::size_t>(n));
        pos += n;
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    return pos;
}

bool hasLineBreak(const char* s) { return s && (std::strchr(s, '\n') || std::strchr(s, '\r')); }

// The file to replace: the target of a symbolic link rather than the link.
std::string targetPath(const char* file) {
    struct stat st;
    // Renaming over a link would replace the link itself and leave its target unchanged. A link
    // that cannot be resolved falls back to the name as given.
    if (lstat(file, &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(file, nullptr);
        if (real) {
            std::string r(real);
            std::free(real);
            return r;
        }
    }
    return file;
}

// Replaces the file at path by the lines, as a whole: a failure leaves it as it was. A file
// that may not be written, or that is not a regular file, is not replaced.
bool replaceFile(const std::string& path, const std::vector<Line>& lines) {
    std::string data;
    for (const Line& l : lines) data += l.text + l.eol;
    atomic_file out(path.c_str());
    // Each step runs only if the one before it succeeded, so commit is not reached after a failed
    // or partial write.
    return out.open() && out.write(data.data(), data.size()) && out.commit();
}

// Added lines take the first line end found in the file, so a file with "\r\n" stays uniform; a
// new or one-line file gets "\n".
std::string defaultEol(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\n";
}

}  // namespace

namespace {

// Applies one write to the lines; false when they are unchanged.
bool applyWrite(std::vector<Line>& lines, const char* section, const char* key, const char* value) {
    std::string eol = defaultEol(lines);
    int end;
    int head = findSection(lines, section, end);

    if (!key) {
        if (head < 0) return false;
        // Removes every section of that name, not just the first. The erase shifts the lines, so
        // both indexes are looked up again.
        while (head >= 0) {
            lines.erase(lines.begin() + head, lines.begin() + end);
            head = findSection(lines, section, end);
        }
        return true;
    }
    if (!value) {
        if (head < 0) return false;
        bool changed = false;
        int at;
        // Duplicates of the key go too, but only within the first section of that name. Each erase
        // moves the section's end up by one, so end must follow or the search would run into the
        // next section.
        while ((at = findKey(lines, head + 1, end, key, nullptr)) >= 0) {
            lines.erase(lines.begin() + at);
            --end;
            changed = true;
        }
        return changed;
    }

    std::string text = std::string(key) + "=" + value;
    if (head < 0) {
        if (!lines.empty()) {
            // A last line without a line end needs one first, or the new header would be joined to
            // it; a blank line then sets the new section apart.
            if (lines.back().eol.empty()) lines.back().eol = eol;
            if (!trim(lines.back().text).empty()) lines.push_back({std::string(), eol});
        }
        lines.push_back({"[" + std::string(section) + "]", eol});
        lines.push_back({text, eol});
    } else {
        int at = findKey(lines, head + 1, end, key, nullptr);
        if (at >= 0) {
            // Only the text is replaced, so the line keeps its own line end.
            lines[at].text = text;
        } else {
            // After the section's last key, or after its header when it has none.
            int after = head;
            std::string k;
            for (int i = head + 1; i < end; ++i)
                if (keyLine(lines[i].text, k, nullptr)) after = i;
            if (lines[after].eol.empty()) lines[after].eol = eol;
            lines.insert(lines.begin() + after + 1, Line{text, eol});
        }
    }
    return true;
}

}  // namespace

// The open batch: its file as callers name it, the file it replaces, the lines as they stand.
struct PrivateProfileBatch::State {
    std::string file;
    std::string path;
    std::vector<Line> lines;
    // The result of the opening read; reads go on with empty lines after a failure, while writes
    // are refused.
    ReadResult read = ReadResult::ok;
    bool changed = false;
};

namespace {

PrivateProfileBatch::State* open_batch = nullptr;

PrivateProfileBatch::State* batchFor(const char* file) {
    // Names are compared as text, case included: another spelling of the same path is not taken
    // for the batch's file.
    return open_batch && file && open_batch->file == file ? open_batch : nullptr;
}

// The lines of file: the open batch's, or read afresh.
const std::vector<Line>& linesOf(const char* file, std::vector<Line>& scratch) {
    // The result refers to the batch's lines or to scratch, so scratch must outlive it and no
    // write may come while it is in use.
    if (PrivateProfileBatch::State* b = batchFor(file)) return b->lines;
    scratch.clear();
    if (file) readLines(file, scratch);
    return scratch;
}

}  // namespace

PrivateProfileBatch::PrivateProfileBatch(const char* file) {
    // An ignored batch has a null state_, and its commit() then returns TRUE without doing
    // anything.
    if (!file || !file[0] || open_batch) return;  // batches do not nest; the outer one holds
    state_ = new State;
    state_->file = file;
    state_->path = targetPath(file);
    state_->read = readLines(state_->path.c_str(), state_->lines);
    open_batch = state_;
}

PrivateProfileBatch::~PrivateProfileBatch() {
    // Commits before open_batch is cleared. The result is lost here, so a caller who needs to know
    // of a failure must call commit() beforehand.
    commit();
    if (state_ && open_batch == state_) open_batch = nullptr;
    delete state_;
}

BOOL PrivateProfileBatch::commit() {
    if (!state_) return TRUE;
    if (!state_->changed) return ok_ ? TRUE : FALSE;
    // Cleared before the write, so a failed commit is not tried again until another change is
    // made; ok_ stays false for the rest of the batch.
    state_->changed = false;
    if (!replaceFile(state_->path, state_->lines)) ok_ = false;
    return ok_ ? TRUE : FALSE;
}

int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer, int size,
                            const char* file) {
    if (!buffer || size <= 0) return 0;
    std::vector<Line> scratch;
    const std::vector<Line>& lines = linesOf(file, scratch);
    std::string name;
    // A null section wins over whatever key is given. Sections that appear twice in the file are
    // listed twice.
    if (!section) {
        std::vector<std::string> names;
        for (const Line& l : lines)
            if (sectionName(l.text, name)) names.push_back(name);
        return copyList(names, buffer, size);
    }
    int end;
    int head = findSection(lines, section, end);
    if (!key) {
        std::vector<std::string> names;
        if (head >= 0)
            for (int i = head + 1; i < end; ++i)
                if (keyLine(lines[i].text, name, nullptr)) names.push_back(name);
        return copyList(names, buffer, size);
    }
    std::string value;
    if (head >= 0 && findKey(lines, head + 1, end, key, &value) >= 0) return copyOut(value, buffer, size);
    return copyOut(def ? def : "", buffer, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) return static_cast<UINT>(def);
    std::vector<Line> scratch;
    const std::vector<Line>& lines = linesOf(file, scratch);
    int end;
    int head = findSection(lines, section, end);
    std::string value;
    if (head < 0 || findKey(lines, head + 1, end, key, &value) < 0) return static_cast<UINT>(def);
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && value[i] == '-') {
        negative = true;
        ++i;
    }
    long long v = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        v = v * 10 + (value[i] - '0');
        // Capped one above INT_MAX, so long digit runs cannot overflow and -2147483648 still comes
        // out exactly. Without a minus, 99999999999 stops at 2147483648 and is lowered to
        // 2147483647 below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<UINT>(static_cast<int>(v));
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !file[0]) return FALSE;
    // A line break inside a name or value would be read back as further lines, possibly as other
    // keys or sections.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) return FALSE;
    if (PrivateProfileBatch::State* b = batchFor(file)) {
        if (b->read == ReadResult::failed) return FALSE;  // never replace a file that could not be read
        if (applyWrite(b->lines, section, key, value)) b->changed = true;
        // In a batch, success means the change is held in memory; a failure to write the file
        // shows only in commit().
        return TRUE;
    }
    std::string path = targetPath(file);
    std::vector<Line> lines;
    // A missing file goes on with no lines, so setting a key creates it.
    ReadResult r = readLines(path.c_str(), lines);
    if (r == ReadResult::failed) return FALSE;  // never replace a file that could not be read
    // Removing something that is not there succeeds without touching the file, or creating it.
    if (!applyWrite(lines, section, key, value)) return TRUE;
    return replaceFile(path, lines) ? TRUE : FALSE;
}
