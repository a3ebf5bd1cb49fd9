#!/usr/bin/env bash
# Split, undo and save in a real window: the split moves half of the text into a chunk of its
# own, u must not put that half back into the control, and the save writes every line once.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
# Undo=Classic: u is the one-level undo these steps type.
printf 'Undo=Classic\r\n' >>"$INI"

printf 'line %s\r\n' 1 2 3 4 5 6 7 8 9 10 >ten.orig
cp ten.orig ten.txt

step "open ten.txt, caret on line 7"
oxe_start ten.txt
main_window "ten.txt"
keys 7 shift+g

step "Action > Split Current Chunk, then u"
menu a s
keys u

step "File > Save"
menu f s
sleep 0.5
wait_bytes ten.txt ten.orig

step "an edit on line 7 after the split and the undo is saved with every line once"
typ "iedit "
keys Escape
menu f s
py_bytes want "b'line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\nline 6\r\nedit line 7\r\nline 8\r\nline 9\r\nline 10\r\n'"
wait_bytes ten.txt want
keys shift+z shift+z
expect_exit_ok
