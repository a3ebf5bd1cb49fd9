// The edit journal's file format: a header, then records that each carry their length, type and
// a CRC-32. A table record gives the whole chunk list (each chunk its bytes, or the number of an
// unchanged chunk of the state before); an edit record replaces a range of one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"

// The text as the journal holds it: the chunks a save would write, the chunk in view and the
// selection in it.
struct journal_text {
    bool chunked = false;             // held in the chunk table; else the control's text alone
    std::vector<std::string> chunks;  // chunked: every chunk; else one, the text
    std::vector<int> lines;           // the table's line count of each chunk
    int current = 0;
    int sel_start = 0;
    int sel_end = 0;
    int line_ends = 0;  // how a save writes the line ends, as the editor codes them
    int encoding = 0;   // how the bytes are characters, as the editor codes them

    long long size() const;
    std::string joined() const;
    bool same_text(const journal_text& other) const;  // chunks, line counts, line ends, encoding
};

// Who wrote a journal and for which file.
struct journal_header {
    unsigned long pid = 0;
    unsigned long long start_ticks = 0;  // the process's start, in clock ticks since boot
    std::string boot_id;                 // the boot the process ran in
    long long created = 0;               // seconds since the epoch
    file_identity loaded;                // the file as it was read (or last saved)
    std::string path;                    // the text's full path, "" for an unnamed text
};

namespace journal_format {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint8_t kTableRecord = 1;
constexpr std::uint8_t kEditRecord = 2;

std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

std::string encode_header(const journal_header& header);
// The whole text, every chunk as bytes.
std::string encode_snapshot(const journal_text& text);
// after, with the chunks that equal one of before's given by number.
std::string encode_table(const journal_text& before, const journal_text& after);
// The same into out, whose memory is used again (large records are written often).
void encode_snapshot(const journal_text& text, std::string& out);
void encode_table(const journal_text& before, const journal_text& after, std::string& out);
// In chunk, removed bytes at offset replaced by inserted; the selection after it.
std::string encode_edit(int chunk, int offset, int removed, const char* inserted, int inserted_size,
                        int sel_start, int sel_end);

enum class replay_status {
    ok,
    bad_header,     // not a journal, or its header is damaged
    other_version,  // written by another version of the program
    incomplete,     // no whole text in it
    damaged,        // a record inside the file is damaged
    too_big,        // the text does not fit the chunk table or the control
};

struct replay_result {
    replay_status status = replay_status::bad_header;
    journal_header header;
    journal_text text;          // after the last whole, valid record
    std::size_t records = 0;    // records replayed
    std::size_t good_size = 0;  // bytes up to the end of the last of them
    bool torn = false;          // a torn last record was left out
    bool unread = false;        // damage stopped the replay: part of the changes could not be read
};

// Reads the header only (status ok or a header failure).
replay_result read_header(const char* data, std::size_t size);
// Replays the whole, valid records up to the first one that is not. A last record cut short (or
// followed only by zero bytes) is a torn tail and left out; anything else where replay stopped
// (a damaged record, garbage after the last whole one) sets unread. Without a whole text the
// status is incomplete, or damaged when damage was found.
replay_result replay(const char* data, std::size_t size);

// The limit of what can be recovered: a chunk must fit the edit control.
constexpr int kMaxChunkBytes = 32767;

}  // namespace journal_format
