// Which file a name leads to and in what state it is: enough to tell that another program
// replaced or changed it since it was read.
#pragma once

struct file_identity {
    bool exists = false;  // the name led to a file that could be examined
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long mtime_ns = 0;        // modification time, nanoseconds since the epoch
    long long ctime_ns = 0;        // status change time; 0 when not known (an identity kept elsewhere)
    unsigned long long links = 0;  // its names (hard links); 0 when not known
};

// The identity of the file a name leads to (a symbolic link is followed); exists is false when
// there is no such file or it cannot be examined.
file_identity file_identity_of(const char* path);
// The identity of an open file.
file_identity file_identity_of_fd(int fd);
// The identity of the name itself: a symbolic link is not followed.
file_identity link_identity_of(const char* path);

// True when both name the same file in the same state (same device, inode, size, modification
// time and, where both know it, status change time), or when neither exists.
bool same_file_state(const file_identity& a, const file_identity& b);
