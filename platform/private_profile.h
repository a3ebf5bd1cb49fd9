// Private profile (initialization) files: sections in square brackets, one "key=value" a line.
// Section and key names are compared without regard to letter case. Nothing is cached: every
// call reads the file again, unless a PrivateProfileBatch for the file is open.
#pragma once

#include "platform/wintypes.h"

// Copies the value of key in section into buffer (at most size - 1 bytes and a terminator) and
// returns the number of bytes copied. Blanks around the value and one pair of matching quotes
// around it are removed. An absent key (or file) gives def (null = ""). A null key lists the
// section's key names, a null section the file's section names: each name ends with a zero and
// the list with a second one; a list that does not fit is cut and the result is size - 2.
int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer, int size,
                            const char* file);

// The value of key as a decimal integer with an optional minus sign; the digits are read up to
// the first byte that is not one, and a value with no leading digit reads as 0. An absent key
// gives def. Negative values come back as their two's complement.
UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets key in section to value, making the file and the section when missing; the key's line is
// replaced where it stands and every other line is kept. A null value removes the key, a null
// key removes the section. The new file is written beside the old one and renamed over it, so
// a failure leaves the old file as it was; the file keeps its permission bits. Returns 0 when
// the file could not be read or written (a read-only file is not replaced) or when a name or
// the value holds a line break.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Many keys of one file at once: while a batch for file is open, the calls above on that file
// (named by the same string) read and change a copy of it held in memory, read once when the
// batch opens; each keeps its classic result (a write to a file that could not be read fails).
// The file is written once, in the same way as a single write, by commit() or when the batch
// ends. Batches do not nest: a second one opened while one is open does nothing.
class PrivateProfileBatch {
public:
    explicit PrivateProfileBatch(const char* file);
    ~PrivateProfileBatch();
    PrivateProfileBatch(const PrivateProfileBatch&) = delete;
    PrivateProfileBatch& operator=(const PrivateProfileBatch&) = delete;

    // Writes the changes made so far, if any; FALSE when this or an earlier commit of the batch
    // could not write the file (the file is then as it was before that commit).
    BOOL commit();

    struct State;

private:
    State* state_ = nullptr;
    bool ok_ = true;
};
