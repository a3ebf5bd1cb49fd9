#!/usr/bin/env bash
# Saving real files in a real window: through a symbolic link (the target changes, the link
# stays), a file with a second hard link (that name sees the new text), a FIFO and /dev/null
# refused with nothing renamed, and a save whose flush to the disk fails (through the test
# build's fault hook), which leaves the file and its backup as they were.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# The names in the work folder (the editor's output and settings aside), one a line.
names() {
    find . -mindepth 1 -not -path './home*' -not -path './config*' -not -name oxe.out -not -name oxe.ini \
        -printf '%P %y\n' | sort
}

# --- A symbolic link.
step "open a symbolic link"
mkdir real
printf 'old text\r\n' >real/notes.txt
cp real/notes.txt notes.orig
ln -s real/notes.txt link.txt
oxe_start link.txt
main_window "link.txt"
step "edit and File > Save"
insert "new "
menu f s
printf 'new old text\r\n' >want
wait_bytes real/notes.txt want
[ -L link.txt ] || fail "link.txt is no longer a symbolic link"
[ "$(readlink link.txt)" = "real/notes.txt" ] || fail "link.txt points elsewhere: $(readlink link.txt)"
same_bytes real/notes.bak notes.orig
[ ! -e link.bak ] || fail "a backup was made beside the link"
keys shift+z shift+z
expect_exit_ok

# --- A file with a second hard link.
step "open a file with two names"
printf 'shared text\r\n' >both.txt
cp both.txt both.orig
ln both.txt second.txt
inode="$(stat -c %i both.txt)"
oxe_start both.txt
main_window "both.txt"
step "edit and File > Save"
insert "new "
menu f s
printf 'new shared text\r\n' >want
wait_bytes both.txt want
same_bytes second.txt want
[ "$(stat -c %i both.txt)" = "$inode" ] || fail "both.txt is another file now"
[ "$(stat -c %h both.txt)" = 2 ] || fail "both.txt lost its second name"
same_bytes both.bak both.orig

# --- Names that are no regular file, typed into the Save dialog.
mkfifo pipe.txt
for target in "$WORK/pipe.txt" /dev/null; do
    step "Save As $target"
    before="$(names)"
    null_before="$(stat -c '%i %t:%T %F' /dev/null)"
    menu f a
    expect_title "Save File"
    focus "$WIN"
    keys ctrl+a
    typ "$target"
    keys Return
    wait_gone "Save File" 5 || fail "the Save dialog stayed open"
    expect_title "WARNING"
    answer "WARNING" Return
    refocus
    [ "$(names)" = "$before" ] || fail "the folder changed: $(names)"
    [ -p pipe.txt ] || fail "pipe.txt is no longer a FIFO"
    [ "$(stat -c '%i %t:%T %F' /dev/null)" = "$null_before" ] || fail "/dev/null changed"
done
keys shift+z shift+z
expect_exit_ok

# --- A save that fails when the new text is flushed to the disk.
step "open a file, with the first fsync failing"
printf 'the old text\r\n' >fail.txt
printf 'an older backup\r\n' >fail.bak
record_backup fail.bak fail.txt
cp fail.txt fail.orig
cp fail.bak failbak.orig
OXE_TEST_FILE_FAULT=fsync oxe_start fail.txt
main_window "fail.txt"
insert "new "
before="$(names)"
step "File > Save fails"
menu f s
expect_title "Warning"
answer "Warning" Escape # "Failed to save the file, quit anyway?": Cancel
refocus
same_bytes fail.txt fail.orig
same_bytes fail.bak failbak.orig
[ "$(names)" = "$before" ] || fail "the folder changed: $(names)"
step "File > Save again succeeds"
menu f s
printf 'new the old text\r\n' >want
wait_bytes fail.txt want
same_bytes fail.bak fail.orig
keys shift+z shift+z
expect_exit_ok
# The older backup that save replaced is gone by the time the program has ended.
! names | grep '\(^\|/\)\.' || fail "temporary files are left in the folder"
echo "ok"
