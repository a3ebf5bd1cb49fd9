// Which encoding a text in the chunk table is in, from its bytes.
#pragma once

class mchunk;

// ENCODING_UTF8 when the table's bytes, read in order, are valid UTF-8 with a character of more
// than one byte; ascii_encoding when every byte is ASCII (or there is none); ENCODING_1252
// otherwise, and when a chunk cannot be read.
int table_encoding(const mchunk& table, int ascii_encoding);
