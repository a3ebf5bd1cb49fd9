#!/usr/bin/env bash
# Nothing of the user's is lost: a file of the user's at the backup name is replaced only when
# the user says so (Return takes the default, No: the file stays and the save goes on without a
# backup); by default the backup of NAME is NAME~, so prog.c and prog.h keep one each; a save that
# fails at quitting keeps the text's journal (Return at "quit anyway?" does not quit, and No at
# the save question afterwards still leaves the journal for --recover).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# --- The user's own data.bak beside data.txt (Backup_name=DOS).
step "open data.txt beside the user's data.bak"
printf 'old text\r\n' >data.txt
printf 'my own notes\r\n' >data.bak
cp data.bak data_bak.orig
oxe_start data.txt
main_window "data.txt"
insert "x"
step "File > Save asks before replacing data.bak"
menu f s
answer "Warning" Return # the question: No is the default
answer "System Message" Return # data.bak is kept, the file is saved without a backup
refocus
printf 'xold text\r\n' >want
wait_bytes data.txt want
same_bytes data.bak data_bak.orig
keys shift+z shift+z
expect_exit_ok

# --- NAME~ by default: one backup a file.
step "prog.c and prog.h with the default backup names"
printf '[Settings]\r\nPrompt=0\r\n' >"$INI"
printf 'int main;\r\n' >prog.c
printf 'extern int main;\r\n' >prog.h
cp prog.c prog_c.orig
cp prog.h prog_h.orig
for f in prog.c prog.h; do
    oxe_start "$f"
    main_window "$f"
    insert "/* edit */ "
    menu f s
    {
        printf '/* edit */ '
        cat "${f/./_}.orig"
    } >want
    wait_bytes "$f" want
    keys shift+z shift+z
    expect_exit_ok
done
same_bytes prog.c~ prog_c.orig
same_bytes prog.h~ prog_h.orig
[ ! -e prog.bak ] || fail "prog.bak was made"

# --- A save that fails at quitting keeps the journal.
step "quit with every flush to the disk failing"
printf 'kept text\r\n' >kept.txt
cp kept.txt kept.orig
OXE_TEST_FILE_FAULT=fsync+ oxe_start kept.txt
main_window "kept.txt"
insert "unsaved "
keys shift+z shift+z
answer "File Has Changed" Return # Yes: save
answer "Warning" Return          # "Failed to save the file, quit anyway?": Return does not quit
sleep 0.3
oxe_running || fail "Return at \"quit anyway?\" quit the editor"
refocus
keys shift+z shift+z
answer "File Has Changed" n # No: the changes are not saved
answer "System Message" Return # the settings cannot be written either
expect_exit_ok
same_bytes kept.txt kept.orig
[ "$(find "$XDG_STATE_HOME" -name '*.journal' | wc -l)" -eq 1 ] || fail "the journal of the unsaved text is gone"
"$OXE" --recover >recover.out 2>&1 || fail "--recover failed: $(cat recover.out)"
grep -q "kept.txt" recover.out || fail "--recover does not list kept.txt: $(cat recover.out)"
echo "ok"
