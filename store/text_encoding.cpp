/*
 * Picks a table's encoding from one UTF-8 scan, either the load's own or one run here over the
 * chunks.
 */
#include "store/text_encoding.h"

#include "editor/editor_codes.h"
#include "platform/global_memory.h"
#include "platform/utf8.h"
#include "store/chunk_table.h"

int table_encoding(const mchunk& table, int ascii_encoding) {
    // A loaded table was scanned as it was cut.
    Utf8Scan scan;
    if (const Utf8Scan* loaded = table.load_scan()) scan = *loaded;
    // Skipped when the load left a scan; otherwise one scan carries over from chunk to chunk,
    // stopping once invalid.
    for (int i = 0; !table.load_scan() && i < table.count && scan.valid(); ++i) {
        chunk_view view(table, i);
        if (!view.data()) return ENCODING_1252;
        scan.feed(view.bytes(), view.size());
    }
    if (!scan.valid()) return ENCODING_1252;
    return scan.multibyte() ? ENCODING_UTF8 : ascii_encoding;
}
