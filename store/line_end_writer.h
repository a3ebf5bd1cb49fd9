// Writing a text's bytes to a file with the text's line ends: as held (CR LF), or with every
// CR LF written as LF, also when the CR ends one piece and the LF begins the next.
#pragma once

#include <cstddef>

class atomic_file;

class line_end_writer {
public:
    line_end_writer(atomic_file& file, int line_ends);  // line_ends: LINE_ENDS_CRLF or LINE_ENDS_LF
    // False when the file did not take the bytes.
    bool write(const char* bytes, std::size_t n);
    // As write, for bytes that stay as they are until the file is flushed: not copied.
    bool write_kept(const char* bytes, std::size_t n);
    bool put(char c) { return write(&c, 1); }
    // Writes a CR still waiting for the byte after it; call once after the last piece.
    bool finish();

private:
    bool put_bytes(const char* bytes, std::size_t n, bool kept);
    bool emit(const char* bytes, std::size_t n, bool kept);

    atomic_file& file_;
    bool to_lf_;
    bool held_cr_ = false;  // a CR that ended the last piece, written or dropped by the next byte
};
