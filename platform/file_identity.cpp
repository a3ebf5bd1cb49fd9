/*
 * Stores what stat, fstat or lstat reports about a file in a plain record and compares two such
 * records; when the look fails, the result is a default record with exists false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace {

file_identity identity_from(const struct stat& st) {
    file_identity id;
    id.exists = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<long long>(st.st_size);
    // 2 s and 5 ns become 2000000005, so times compare as single numbers.
    id.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    id.links = static_cast<unsigned long long>(st.st_nlink);
    return id;
}

}  // namespace

file_identity file_identity_of(const char* path) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return file_identity();
    return identity_from(st);
}

file_identity file_identity_of_fd(int fd) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return file_identity();
    return identity_from(st);
}

file_identity link_identity_of(const char* path) {
    struct stat st;
    if (path == nullptr || lstat(path, &st) != 0) return file_identity();
    return identity_from(st);
}

bool same_file_state(const file_identity& a, const file_identity& b) {
    // One missing side gives false, two give true; the other fields are not compared.
    if (!a.exists || !b.exists) return a.exists == b.exists;
    // Catches a rewrite that kept the size and put the modification time back; a 0 on either side
    // skips only this test.
    if (a.ctime_ns != 0 && b.ctime_ns != 0 && a.ctime_ns != b.ctime_ns) return false;
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtime_ns == b.mtime_ns;
}
