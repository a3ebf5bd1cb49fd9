#!/usr/bin/env bash
# A crash loses nothing: edits of a file of several chunks (typing, undo, ., a replace-all, a
# split, moves between chunks) and of a new text, the editor killed with SIGKILL after a random
# number of steps, started again on the text: Yes in the Recovery box gives exactly the bytes a
# save at the moment of the kill writes (for the file: a copy written with Save As just before
# the kill, which leaves the text unsaved; for a new text: the same steps in a second editor,
# saved); No leaves the file as it was and no journal behind. JOURNAL_ROUNDS sets the rounds of
# random kills (2).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
ROUNDS="${JOURNAL_ROUNDS:-2}"
KEY_DELAY=20

# 500 lines, three chunks, the word "common" on every fifth line.
python3 - <<'EOF'
lines = [b"line %05d: " % i + (b"common " if i % 5 == 0 else b"other  ") + b"x" * 50 + b"\r\n" for i in range(500)]
open("big.orig", "wb").write(b"".join(lines))
EOF

replace_all() {
    keys colon g
    expect_title "Search & Replace"
    focus "$WIN"
    typ "common"
    keys Tab
    typ "frequent"
    keys alt+o Return
    sleep 0.3
    keys alt+c
    wait_gone "Search & Replace" 5 || fail "the Search & Replace dialog stayed open"
    refocus
}

# The steps on the file; each is a few keys.
FILE_STEPS=(
    'typ ialpha' 'keys Escape' 'keys j j' 'typ dw' 'keys u' 'keys j' 'typ .' 'typ obeta gamma'
    'keys Escape' 'typ dd' 'keys j' 'typ .' 'typ p' 'replace_all' 'keys j' 'typ idelta'
    'keys Return' 'keys Escape' 'menu a n' 'typ iepsilon' 'keys Escape' 'typ J' 'menu a s'
    'typ Ozeta' 'keys Escape' 'typ 3dd' 'keys u' 'menu a p' 'typ ieta' 'keys BackSpace'
    'keys Escape' 'typ .' 'menu a n' 'menu a n' 'typ otheta' 'keys Escape' 'typ dw'
)
# The steps on a new text.
NEW_STEPS=(
    'typ ifirst line' 'keys Return' 'typ second' 'keys Escape' 'typ yy' 'typ p' 'typ .'
    'keys k 0' 'typ dw' 'keys u' 'typ othird' 'keys Escape' 'typ J' 'typ .'
)

run_steps() {  # count, then the steps
    local n="$1" i=0
    shift
    for s in "$@"; do
        [ "$i" -lt "$n" ] || break
        eval "$s"
        i=$((i + 1))
    done
}

journals() { find "$XDG_STATE_HOME" -name '*.journal' 2>/dev/null | wc -l; }

# Names the file in the Save dialog that the menu item (s: Save, a: Save As) opened.
save_through_dialog() {
    menu f "$1"
    expect_title "Save File"
    focus "$WIN"
    keys ctrl+a
    typ "$WORK/$2"
    keys Return
    wait_gone "Save File" 5 || fail "the Save dialog stayed open"
    refocus
}

# What a save writes now, as a copy: Save As to another name leaves the text unsaved.
save_copy() { save_through_dialog a "$1"; }

kill_after() {
    sleep 0.5  # every key handled
    kill -9 "$OXE_PID"
    wait "$OXE_PID" 2>/dev/null || true
    OXE_PID=""
}

file_round() {  # steps before the kill
    local n="$1"
    step "file: $n steps, then kill -9"
    cp big.orig crash.txt
    oxe_start crash.txt
    main_window "crash.txt"
    run_steps "$n" "${FILE_STEPS[@]}"
    rm -f ref.txt
    save_copy ref.txt
    kill_after
    [ -s ref.txt ] || fail "the copy was not written"
    [ "$(journals)" -ge 1 ] || fail "no journal after $n steps and the copy"
    step "file: $n steps, recovered"
    oxe_start crash.txt
    answer "Recovery" Return  # Yes is the default button
    main_window "*crash.txt"  # the recovered text is not saved yet
    menu f s
    sleep 0.3
    keys shift+z shift+z
    expect_exit_ok
    same_bytes crash.txt ref.txt
    [ "$(journals)" -eq 0 ] || fail "a journal is left after the save and a clean exit"
}

new_round() {
    local n="$1"
    # The reference first: a journal of the crash would be offered to it.
    step "new text: $n steps, the reference"
    rm -f new_ref.txt new_got.txt
    oxe_start
    main_window "OXE Editor"
    run_steps "$n" "${NEW_STEPS[@]}"
    save_new new_ref.txt
    step "new text: $n steps, then kill -9"
    oxe_start
    main_window "OXE Editor"
    run_steps "$n" "${NEW_STEPS[@]}"
    kill_after
    step "new text: recovered"
    oxe_start
    answer "Recovery" y
    main_window "*[NoName]"
    save_new new_got.txt
    same_bytes new_got.txt new_ref.txt
    [ "$(journals)" -eq 0 ] || fail "a journal is left after the save and a clean exit"
}

save_new() {
    keys Escape
    save_through_dialog s "$1"
    keys shift+z shift+z
    expect_exit_ok
}

step "No leaves the file as it was and no journal"
cp big.orig crash.txt
oxe_start crash.txt
main_window "crash.txt"
run_steps 12 "${FILE_STEPS[@]}"
kill_after
oxe_start crash.txt
answer "Recovery" n
main_window "crash.txt"
keys shift+z shift+z
expect_exit_ok
same_bytes crash.txt big.orig
[ "$(journals)" -eq 0 ] || fail "a journal is left after No"

step "a second instance is warned"
cp big.orig shared.txt
oxe_start shared.txt
main_window "shared.txt"
typ iedit
keys Escape
sleep 0.3
first="$OXE_PID"
OXE_PID=""
oxe_start shared.txt
answer "Warning" y
main_window "shared.txt  [read only]"
oxe_kill
OXE_PID="$first"
oxe_kill

step "--recover lists a journal left behind"
cp big.orig listed.txt
oxe_start listed.txt
main_window "listed.txt"
typ ilisted
keys Escape
kill_after
"$OXE" --recover >recover.out 2>&1 || fail "--recover ended with status $?"
grep -q "^$WORK/listed.txt	" recover.out || fail "--recover did not list listed.txt: $(cat recover.out)"
rm -f "$XDG_STATE_HOME"/oxe/journal/*.journal

for r in $(seq 1 "$ROUNDS"); do
    n=$((RANDOM % ${#FILE_STEPS[@]} + 1))
    file_round "$n"
    echo "round $r: killed after $n steps of the file: recovered bytes identical"
    n=$((RANDOM % ${#NEW_STEPS[@]} + 1))
    new_round "$n"
    echo "round $r: killed after $n steps of a new text: recovered bytes identical"
done
echo "ok"
