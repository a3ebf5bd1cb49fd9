// Path helpers: a directory in the form handed to the file system, and the current "drive".
#pragma once

// The separator, one step up followed by a doubled separator, and the last step up.
extern const char l_sep;
extern const char l_par1[];
extern const char l_par2[];

// Writes into out (size bytes) the relative path from the current directory up to the root:
// "." at the root, ".." one level down, then one more step per level. Returns its length, or -1
// when out is null, size <= 0, the current directory cannot be had or the result does not fit.
int prepend_parents(char* out, int size);

// A new copy of path (free with delete[]) with every separator doubled, trailing separators
// dropped and a path from the root made relative to the current directory. Null for a null
// path or when the parents prefix does not fit.
char* fixup_path(const char* path);

// Makes the drive current (0 = the first). There are no drive letters here: the file system is
// one drive, 0. Returns 0 when the drive is current and its directory can be read, else -1.
int my_setdisk(int drive);
