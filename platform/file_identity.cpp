/*
 * Takes a snapshot of a file's stat data and compares two such snapshots field by field.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

file_identity file_identity_of(const char* path) {
    file_identity id;
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return id;
    id.exists = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2000000005.
    id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

bool same_file_state(const file_identity& a, const file_identity& b) {
    if (!a.exists || !b.exists) return a.exists == b.exists;
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns;
}
