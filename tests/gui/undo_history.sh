#!/usr/bin/env bash
# The undo history in a real window: changes typed, then undone with u and Edit > Undo and redone
# with Ctrl+R, Ctrl+Shift+Z and Edit > Redo; each save writes the text the history is at.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

printf 'one\r\ntwo\r\nthree\r\n' >text.txt
cp text.txt loaded

step "open text.txt and make four changes: dd, an INSERT stay, x, J"
oxe_start text.txt
main_window "text.txt"
typ dd
insert "new "
typ x
typ J
py_bytes changed "b'new wo three\r\n'"
menu f s
wait_bytes text.txt changed

step "u and Edit > Undo take back J and x"
typ u
menu e u
py_bytes two_back "b'new two\r\nthree\r\n'"
menu f s
wait_bytes text.txt two_back

step "u twice more: the INSERT stay and the dd, back to the text as loaded"
typ u
typ u
menu f s
wait_bytes text.txt loaded

step "Ctrl+R, Edit > Redo and Ctrl+Shift+Z redo dd, the stay and x"
keys ctrl+r
menu e e
keys ctrl+shift+z
py_bytes three_done "b'new wo\r\nthree\r\n'"
menu f s
wait_bytes text.txt three_done

step "u, then a new change drops the undone x: Ctrl+R has nothing left to redo"
typ u
typ 0
typ rZ
keys ctrl+r
py_bytes redone_nothing "b'Zew two\r\nthree\r\n'"
menu f s
wait_bytes text.txt redone_nothing
keys shift+z shift+z
expect_exit_ok
