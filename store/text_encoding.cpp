/*
 * Decides a chunk table's encoding by feeding its blocks, in table order, to one UTF-8 scan, each
 * locked only while it is read.
 */
#include "store/text_encoding.h"

#include "editor/editor_codes.h"
#include "platform/global_memory.h"
#include "platform/utf8.h"
#include "store/chunk_table.h"

int table_encoding(const mchunk& table, int ascii_encoding) {
    Utf8Scan scan;
    // Stops once the scan is invalid, since later chunks cannot change the answer.
    for (int i = 0; i < table.count && scan.valid(); ++i) {
        const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(table.handles[i]));
        if (!bytes) return ENCODING_1252;
        scan.feed(bytes, static_cast<size_t>(table.sizes[i] > 0 ? table.sizes[i] : 0));
        GlobalUnlock(table.handles[i]);
    }
    if (!scan.valid()) return ENCODING_1252;
    return scan.multibyte() ? ENCODING_UTF8 : ascii_encoding;
}
