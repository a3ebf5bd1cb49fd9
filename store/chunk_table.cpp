// The chunk table: its blocks, kept in order, replaced, inserted and deleted, and written out.
#include "store/chunk_table.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/global_memory.h"
#include "store/line_end_writer.h"

mchunk::mchunk(int size, HWND window, int most) {
    probe_size = 250;
    slack = 10;
    // A chunk must advance past the probe window, or cutting would never end.
    chunk_size = size > probe_size ? size : probe_size + 1;
    count = 0;
    max_chunks = most > 0 ? most : 0;
    converted = 0;
    line_ends = LINE_ENDS_CRLF;
    owner = window;
}

void mchunk::store(HANDLE block, int lines, int size, chunk_origin origin) {
    handles.push_back(block);
    origins.push_back(origin);
    ids.push_back(next_id_++);
    sizes.push_back(size);
    line_counts.push_back(lines);
    ++count;
}

void mchunk::free_all() {
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (handles[i]) GlobalFree(handles[i]);
    handles.clear();
    origins.clear();
    ids.clear();
    sizes.clear();
    line_counts.clear();
    count = 0;
}

mchunk::~mchunk() { free_all(); }

int mchunk::replace_chunk(HANDLE block, int index, int lines, int size) {
    if (index < 0 || index >= count) return 0;
    if (handles[index] && handles[index] != block) GlobalFree(handles[index]);
    handles[index] = block;
    sizes[index] = size;
    line_counts[index] = lines;
    touch(index);
    return 1;
}

void mchunk::touch(int index) {
    if (index < 0 || index >= count) return;
    origins[static_cast<std::size_t>(index)] = chunk_origin();
    ids[static_cast<std::size_t>(index)] = next_id_++;
}

bool mchunk::chunk_bytes(int index, std::string& out) const {
    out.clear();
    if (index < 0 || index >= count) return false;
    const std::size_t i = static_cast<std::size_t>(index);
    const char* p = GlobalPeek(handles[i]);
    if (!p) return false;
    std::size_t n = sizes[i] > 0 ? static_cast<std::size_t>(sizes[i]) : 0;
    const std::size_t have = GlobalSize(handles[i]);
    out.assign(p, n < have ? n : have);
    return true;
}

int mchunk::add_chunk_after(HANDLE block, int after, int lines, int size) {
    if ((max_chunks > 0 && count >= max_chunks) || after < -1 || after >= count) return 0;
    const std::size_t at = static_cast<std::size_t>(after + 1);
    handles.insert(at, block);
    origins.insert(at, chunk_origin());
    ids.insert(at, next_id_++);
    sizes.insert(at, size);
    line_counts.insert(at, lines);
    ++count;
    return 1;
}

int mchunk::delete_chunk(int index) {
    if (index < 0 || index >= count) return 0;
    if (handles[index]) GlobalFree(handles[index]);
    handles.erase(static_cast<std::size_t>(index));
    origins.erase(static_cast<std::size_t>(index));
    ids.erase(static_cast<std::size_t>(index));
    sizes.erase(static_cast<std::size_t>(index));
    line_counts.erase(static_cast<std::size_t>(index));
    --count;
    return 1;
}

int mchunk::write_to_file(const char* file_name, int tab_spaces, int line_ends) {
    if (!file_name) return 0;
    atomic_file out(file_name);
    return out.open() && write_to(out, tab_spaces, line_ends) && out.commit() ? 1 : 0;
}

int mchunk::write_to(atomic_file& file, int tab_spaces, int line_ends) {
    // Every chunk stays locked until the file has taken its bytes: they are written from where
    // they are, several chunks a write.
    std::vector<HGLOBAL> locked;
    locked.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    struct Unlock {
        std::vector<HGLOBAL>& handles;
        ~Unlock() {
            for (HGLOBAL h : handles) GlobalUnlock(h);
        }
    } unlock{locked};
    line_end_writer out(file, line_ends);
    std::string expanded;
    for (int i = 0; i < count; ++i) {
        const char* p = static_cast<const char*>(GlobalLock(handles[i]));
        if (!p) return 0;
        locked.push_back(handles[i]);
        std::size_t n = sizes[i] > 0 ? static_cast<std::size_t>(sizes[i]) : 0;
        std::size_t have = GlobalSize(handles[i]);
        if (n > have) n = have;
        bool ok;
        if (tab_spaces > 0 && std::memchr(p, 9, n)) {
            expanded.clear();
            for (std::size_t k = 0; k < n; ++k) {
                if (p[k] == 9)
                    expanded.append(static_cast<std::size_t>(tab_spaces), ' ');
                else
                    expanded.push_back(p[k]);
            }
            ok = out.write(expanded.data(), expanded.size());
        } else {
            ok = out.write_kept(p, n);
        }
        if (!ok) return 0;
    }
    return out.finish() && file.flush() ? 1 : 0;
}
