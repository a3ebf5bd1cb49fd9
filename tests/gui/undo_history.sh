#!/usr/bin/env bash
# The undo history in a real window: changes typed, then undone with u and Edit > Undo and redone
# with Ctrl+R, Ctrl+Shift+Z and Edit > Redo; each save writes the text the history is at. Then the
# history survives a crash: changes across the chunks of a file (a split among them), kill -9,
# recovery, and u steps back through the recovered changes to the text as loaded (not modified
# then) and Ctrl+R forward again, the bytes checked at each step.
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

# 500 lines, three chunks.
python3 - <<'EOF'
lines = [b"line %05d: " % i + b"x" * 50 + b"\r\n" for i in range(500)]
open("big.orig", "wb").write(b"".join(lines))
EOF
# The changes: in chunk 0, in the last chunk, a split of the middle one, a typed word there.
CHANGES=('typ x' 'typ Gkdd' 'menu a p; menu a s' 'insert "word "')

apply_changes() {  # count
    local i
    for ((i = 0; i < $1; i++)); do eval "${CHANGES[$i]}"; done
}

for n in 1 2 3 4; do
    step "the text after $n changes, as a save writes it"
    cp big.orig "ref$n.txt"
    oxe_start "ref$n.txt"
    main_window "ref$n.txt"
    apply_changes "$n"
    menu f s
    sleep 0.3
    keys shift+z shift+z
    expect_exit_ok
done

step "the four changes, then kill -9"
cp big.orig crash.txt
oxe_start crash.txt
main_window "crash.txt"
apply_changes 4
sleep 0.5  # every key handled, the journal written
kill -9 "$OXE_PID"
wait "$OXE_PID" 2>/dev/null || true
OXE_PID=""

step "recovered: u four times back to the text as loaded, which is the file: not modified"
oxe_start crash.txt
answer "Recovery" Return
main_window "*crash.txt"
typ uuuu
main_window "crash.txt"
menu f s
wait_bytes crash.txt big.orig

step "Ctrl+R forward through the recovered changes, each saved"
for n in 1 2 3 4; do
    keys ctrl+r
    menu f s
    wait_bytes crash.txt "ref$n.txt"
done

step "and u back again, each saved"
for n in 3 2 1; do
    typ u
    menu f s
    wait_bytes crash.txt "ref$n.txt"
done
keys shift+z shift+z
expect_exit_ok
