#!/usr/bin/env bash
# What the screen shows after fast edits on one line (characters typed and rubbed out, a line
# broken and joined again) is what a fresh start on the same text shows, pixel for pixel: every
# change reached the screen and nothing stale stays on it. Both windows are taken without the
# focus, so no caret is drawn. (The edits never make a line longer than it ends: the width the
# horizontal scroll bar has room for is the widest line seen.)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

printf 'first line of the text\r\nsecond line\r\nthird line\r\n' >typed.txt
printf 'abcxyz first line of the text\r\nsecond line\r\nthird line\r\n' >fresh.txt
cp fresh.txt expected
# The two windows apart: a covered window has no pixels to take.
geometry() {
    printf '[Settings]\r\nPrompt=0\r\n[SizeAndShape]\r\nLeft=%s\r\nTop=0\r\nRight=%s\r\nBottom=400\r\n' "$1" $(($1 + 560)) >"$2"
}
geometry 0 "$INI"
geometry 600 fresh.ini

step "fast edits on the first line"
oxe_start typed.txt
main_window "typed.txt"
KEY_DELAY=5
keys i
typ "abcdef"
keys BackSpace BackSpace BackSpace
typ "xyz "
keys Return
typ "qq"
keys BackSpace BackSpace BackSpace
keys Escape
KEY_DELAY=40
typed_win="$MAIN_WIN"

step "a fresh start on the same text"
"$OXE" -i fresh.ini fresh.txt >"$WORK/fresh.out" 2>&1 &
fresh_pid=$!
expect_title "fresh.txt" 20
fresh_win="$WIN"
focus "$fresh_win"
sleep 0.3
import -window "$typed_win" typed.png || fail "no picture of the edited window"
focus "$typed_win"
sleep 0.3
import -window "$fresh_win" fresh.png || fail "no picture of the fresh window"

step "the two windows show the same pixels"
if ! diff_pixels="$(compare -metric AE typed.png fresh.png null: 2>&1)"; then
    cp typed.png fresh.png "${TMPDIR:-/tmp}/" 2>/dev/null || true
    fail "$diff_pixels pixels differ (typed.png, fresh.png in ${TMPDIR:-/tmp})"
fi

step "the edits are what was meant"
kill "$fresh_pid" 2>/dev/null || true
wait "$fresh_pid" 2>/dev/null || true
refocus
quit_saving
same_bytes typed.txt expected
