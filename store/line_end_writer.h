// Writing a text's bytes to a file with the text's line ends: as held (CR LF), or with every
// CR LF written as LF, also when the CR ends one piece and the LF begins the next.
#pragma once

#include <cstddef>
#include <memory>

class atomic_file;

class line_end_writer {
public:
    line_end_writer(atomic_file& file, int line_ends);  // line_ends: LINE_ENDS_CRLF or LINE_ENDS_LF
    // False when the file did not take the bytes.
    bool write(const char* bytes, std::size_t n);
    // As write, for bytes that stay as they are until the file is flushed: not copied when they
    // go out as they are (CR LF as held).
    bool write_kept(const char* bytes, std::size_t n);
    bool put(char c) { return write(&c, 1); }
    // Gives the file what the writer holds (a CR waiting for the byte after it stays waiting):
    // before anything else writes to the file.
    bool flush();
    // Writes a CR still waiting for the byte after it and flushes; call once after the last piece.
    bool finish();
    // The bytes taken so far, as the file gets them (a CR still waiting not counted).
    long long bytes() const { return bytes_; }

private:
    bool emit(const char* bytes, std::size_t n, bool kept);
    bool convert(const char* bytes, std::size_t n);
    bool keep(const char* bytes, std::size_t n);

    atomic_file& file_;
    bool to_lf_;
    bool held_cr_ = false;  // a CR that ended the last piece, written or dropped by the next byte
    // With LF line ends: the bytes converted and not yet given to the file, in writes as large
    // as the file's own.
    std::unique_ptr<char[]> out_;
    std::size_t used_ = 0;
    bool failed_ = false;  // the file refused bytes: nothing more goes
    long long bytes_ = 0;
};
