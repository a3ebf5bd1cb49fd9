// The edit journal's file format: a header, then records that each carry their length, type and
// a CRC-32. A table record gives the whole chunk list: each chunk its bytes, an unchanged chunk
// (or a run of them) of the state before by number, or a run of the loaded file's chunks by the
// range of the file they cover; an edit record replaces a range of one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "store/chunk_table.h"

// The text as the journal holds it: the chunks a save would write, the chunk in view and the
// selection in it. A chunk that is as it was loaded is named by its origin in the loaded file
// (the header's loaded file, cut with chunk_size and converted as load_kind says): its bytes are
// not held, unless it is the chunk in view.
struct journal_text {
    bool chunked = false;             // held in the chunk table; else the control's text alone
    std::vector<std::string> chunks;  // chunked: every chunk; else one, the text
    std::vector<int> lines;           // the table's line count of each chunk
    // Empty, or one for each chunk: a chunk whose origin is from_file() is named. A run of named
    // chunks replayed without the file has the run's range in its first chunk and an empty range
    // at the run's end in the others, and one whose edits were left out holds a zero byte.
    std::vector<chunk_origin> origins;
    // chunked, while the table is still being measured: the loaded file's chunks that cover this
    // range (to the file's end; their number not known yet) follow the chunks. None: length 0.
    chunk_origin rest;
    line_end_kind load_kind = line_end_kind::crlf;
    int chunk_size = 0;  // of the table the names were cut in
    int current = 0;
    int sel_start = 0;
    int sel_end = 0;
    int line_ends = 0;  // how a save writes the line ends, as the editor codes them
    int encoding = 0;   // how the bytes are characters, as the editor codes them

    bool named(std::size_t i) const { return i < origins.size() && origins[i].from_file(); }
    bool any_named() const;
    long long size() const;       // the bytes held, and the file's bytes of the named chunks
    long long held_size() const;  // the bytes held of the chunks that are not named
    std::string joined() const;   // named chunks as far as their bytes are held
    bool same_text(const journal_text& other) const;  // chunks, line counts, line ends, encoding
};

// The loaded file's chunks, for replaying a journal that names them.
class journal_source {
public:
    virtual ~journal_source() = default;
    // The count chunks that cover the file's bytes [offset, offset + length) exactly (count 0:
    // as many as do): their origins and line counts appended to out (their bytes are not read);
    // false when no such chunks are there.
    virtual bool expand(long long offset, long long length, int count, journal_text& out) = 0;
    // The bytes of the chunk with this origin; false when they cannot be had.
    virtual bool bytes(const chunk_origin& origin, std::string& out) = 0;
    // The one chunk of the file's bytes at origin, wherever a load would cut them: its origin and
    // line count appended to out; false when it cannot be had.
    virtual bool range(const chunk_origin& origin, journal_text& out) {
        (void)origin;
        (void)out;
        return false;
    }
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

// Version 2 names the loaded file's chunks by runs a load cuts; version 3 also names a chunk by a
// range of its own (a saved file's bytes that a load would cut otherwise). Journals of versions 1
// (bytes and references to the state before only) and 2 are replayed as well.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint8_t kTableRecord = 1;
constexpr std::uint8_t kEditRecord = 2;

// CRC-32 (the polynomial of zlib and PNG); crc is the CRC of the bytes before, to go on from.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0);
// The same a byte at a time, for comparison.
std::uint32_t crc32_bytewise(const void* data, std::size_t size, std::uint32_t crc = 0);

std::string encode_header(const journal_header& header);
// The whole text: every chunk as bytes, or named.
std::string encode_snapshot(const journal_text& text);
// after, with the chunks that equal one of before's given by number.
std::string encode_table(const journal_text& before, const journal_text& after);
// The same into out, whose memory is used again (large records are written often).
void encode_snapshot(const journal_text& text, std::string& out);
void encode_table(const journal_text& before, const journal_text& after, std::string& out);
// after, each chunk i that is chunk from[i] >= 0 of the state before given by number (runs of
// them as one entry), the others as bytes or named; a snapshot when from is null.
void encode_table(const journal_text& after, const std::vector<int>* from, std::string& out);

// A record whose large chunks' bytes are not copied into it: written from where the text holds
// them (which must stay as it is until then), its own bytes around them.
constexpr std::size_t kGatheredBytes = 1024;
struct gathered_record {
    // The bytes [data, data + size) come after own's first at bytes.
    struct piece {
        std::size_t at;
        const char* data;
        std::size_t size;
    };
    std::string own;
    std::vector<piece> outside;
    std::size_t outside_from = kGatheredBytes;  // byte runs this long or longer stay outside

    bool empty() const { return own.empty(); }
    std::size_t size() const;
    void clear();
    std::string joined() const;  // the record in one piece
    // Building one: its length and type to come, then payload, then the frame and checksum.
    void start();
    void put_bytes(const char* data, std::size_t n);  // the length, then the bytes
    void finish(std::uint8_t type);
};
// The same record as encode_table above, chunks of outside_from bytes or more left outside.
void encode_table(const journal_text& after, const std::vector<int>* from, gathered_record& out);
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
    std::uint32_t version = 0;  // of the journal's format
    journal_text text;          // after the last whole, valid record
    std::size_t records = 0;    // records replayed
    std::size_t good_size = 0;  // bytes up to the end of the last of them
    bool torn = false;          // a torn last record was left out
    bool unread = false;        // damage stopped the replay: part of the changes could not be read
    bool edits_lost = false;    // edits of named chunks of the text left out, without a source
    // The undo history's records (types 4 and 5), whole, in order.
    std::vector<std::string> history;
};

// Reads the header only (status ok or a header failure).
replay_result read_header(const char* data, std::size_t size);
// Replays the whole, valid records up to the first one that is not. A last record cut short (or
// followed only by zero bytes) is a torn tail and left out; anything else where replay stopped
// (a damaged record, garbage after the last whole one) sets unread. Without a whole text the
// status is incomplete, or damaged when damage was found. Named chunks get their exact origins
// and line counts from source, and an edited one its bytes; without one they stay named by
// their runs, and an edit of one is left out (edits_lost). A run that source does not have
// stops the replay as damage does.
replay_result replay(const char* data, std::size_t size, journal_source* source = nullptr);

// The limit of what can be recovered: a chunk must fit the edit control.
constexpr int kMaxChunkBytes = 32767;

}  // namespace journal_format
