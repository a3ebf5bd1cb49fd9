// The chunk table: a text held as an ordered sequence of at most 99 chunks, each in a movable,
// zero-filled global memory block and cut at a line end where one can be found.
#pragma once

#include <vector>

#include "editor/editor_codes.h"
#include "platform/wintypes.h"

class atomic_file;

class mchunk {
public:
    int chunk_size;  // nominal chunk size in bytes
    int probe_size;  // 250: window read at the tentative cut point
    int slack;       // 10: bytes allocated with every block beyond its text
    int count;       // chunks in use, 0..99; -1: the file exists but cannot be read
    int converted;   // 1 when the file's line ends were converted on load after the question
    int line_ends;   // how the loaded text is written back: LINE_ENDS_CRLF (as held) or LINE_ENDS_LF
    int line_counts[100];
    int sizes[100];
    HANDLE handles[100];
    HWND owner;  // owner of the message boxes

    enum { max_chunks = 99 };

    // From a file; line ends are made CR LF, asking first when it is not pure DOS text. With
    // native LINE_ENDS_LF a file of LF line ends is converted without asking and written back with
    // LF, as is a file converted after the question; with LINE_ENDS_CRLF every LF file asks.
    mchunk(const char* file_name, int chunk_size, HWND owner, int native = LINE_ENDS_CRLF);
    // From an edit control's text handle (a local buffer) holding length bytes; no conversion.
    mchunk(HANDLE text, int length, int chunk_size, HWND owner);
    // An empty table, to be filled with add_chunk_after.
    mchunk(int chunk_size, HWND owner);
    ~mchunk();
    mchunk(const mchunk&) = delete;
    mchunk& operator=(const mchunk&) = delete;

    int replace_chunk(HANDLE block, int index, int lines, int size);
    int add_chunk_after(HANDLE block, int after, int lines, int size);
    int delete_chunk(int index);
    // Every chunk in order, tabs as tab_spaces spaces when > 0, with the line ends asked for: into
    // a file that is replaced as a whole (1 when it was), or into one being written (0 when a
    // block or a write failed).
    int write_to_file(const char* file_name, int tab_spaces, int line_ends = LINE_ENDS_CRLF);
    int write_to(atomic_file& file, int tab_spaces, int line_ends = LINE_ENDS_CRLF);

    // Replacing every occurrence within one chunk's block (search/replace_in_chunk.cpp).
    // chunk_replace_strings answers 0 (refused or failed, chunk unchanged), k + 1 (rebuilt in place, k
    // replacements) or -m (replaced by m new chunks at the same index).
    int chunk_replace_strings(const char* str, const char* repl, int chunk, int start, int case_sensitive);
    int replace_strings_in_chunk(const char* str, const char* repl, int chunk, int start, int case_sensitive);
    int num_matches(const char* str, int chunk, int start, int case_sensitive);
    int add_replacement_chunks(const char* str, const char* repl, int chunk, int start, int target,
                               int pieces, int case_sensitive);

private:
    void init(int size, HWND window);
    void store(HANDLE block, int lines, int size);
    void free_all();
    void load(const char* file_name, int native);
    void cut_text(const char* text, long length);
    // replace_strings_in_chunk with the occurrences of its scan found already (hits), or not (null).
    int replace_found(const char* str, const char* repl, int chunk, int start, int case_sensitive,
                      const std::vector<int>* hits);
    // The occurrences replace_strings_in_chunk's scan finds: 1 when they are also the ones
    // num_matches counts, 0 when they may not be; -1 (and none) when the block cannot be locked,
    // which num_matches reports as it does.
    int replacement_hits(const char* str, int chunk, int start, int case_sensitive, std::vector<int>& hits);
};

// Test hooks for the file reads of the constructor. Seek n counts from the call (1 = the next
// one); a read that reaches the byte at offset (or any later one) fails with a read error there.
namespace mchunk_test {
void failSeek(int n, bool andAllAfter = false);
void failReadAt(long offset);  // -1 = never
void reset();
}  // namespace mchunk_test
