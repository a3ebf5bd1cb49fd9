#!/usr/bin/env bash
# A replace-all across the chunks of a large file shows its progress in a window of its own;
# keys typed into the main window meanwhile do nothing, Escape in the progress window stops the
# run after the chunk in hand: what was replaced stays (a whole first part of the file), and u
# takes it back as one step. A run left alone replaces every occurrence. The build's test hook
# OXE_TEST_SLOW_PROGRESS makes each step of the progress take 40 ms, so the run lasts seconds.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
export OXE_TEST_SLOW_PROGRESS=40

# 60000 LF lines, the word on every line: about 4 MB, some 280 chunks.
python3 - <<'EOF'
lines = [b"%06d host service: common request served in %d ms\n" % (i, i % 977) for i in range(60000)]
open("big.orig", "wb").write(b"".join(lines))
open("big.all", "wb").write(b"".join(lines).replace(b"common", b"c"))
EOF

replace_all() {
    keys colon g
    expect_title "Search & Replace"
    focus "$WIN"
    keys ctrl+a
    typ "common"
    keys Tab ctrl+a
    typ "c"
    # Confirmation off (it is on when the dialog first opens), then Begin.
    [ "${1:-}" = first ] && keys alt+o
    sleep 0.3
    keys Return
}

close_dialog() {
    expect_title "Search & Replace"
    focus "$WIN"
    keys alt+c
    wait_gone "Search & Replace" 5 || fail "the Search & Replace dialog stayed open"
    refocus
}

step "open big.txt"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt" 30

step "replace-all: the progress window shows"
replace_all first
expect_title "OXE Editor" 10
PROGRESS="$WIN"
step "keys typed into the main window meanwhile are dropped"
focus "$MAIN_WIN"
keys d d x
step "Escape in the progress window cancels the run"
focus "$PROGRESS"
keys Escape
wait_gone "OXE Editor" 5 || fail "the progress window stayed after Escape"
close_dialog

step "save: a first part of the file is replaced, the rest as it was"
menu f s
end=$((SECONDS + 20))
while cmp -s big.txt big.orig; do
    [ "$SECONDS" -lt "$end" ] || fail "the save did not write the replaced text"
    sleep 0.1
done
sleep 0.5
python3 - <<'EOF' || fail "the saved text is not a replaced first part and the rest unchanged"
got = open("big.txt", "rb").read().split(b"\n")
orig = open("big.orig", "rb").read().split(b"\n")
assert len(got) == len(orig), (len(got), len(orig))
k = 0
while k < len(orig) and got[k] == orig[k].replace(b"common", b"c"):
    k += 1
assert 0 < k < len(orig) - 1, k
assert got[k:] == orig[k:], "changed after line %d" % k
print("replace_progress: cancelled after %d of %d lines" % (k, len(orig) - 1))
EOF

step "u takes the whole run back"
keys u
menu f s
wait_bytes big.txt big.orig 20

step "a run left alone replaces every occurrence"
replace_all
expect_title "OXE Editor" 10
wait_gone "OXE Editor" 60 || fail "the run did not end"
close_dialog
menu f s
wait_bytes big.txt big.all 20

step "ZZ after the save"
keys shift+z shift+z
expect_exit_ok 20
echo "replace_progress: ok"
