#!/usr/bin/env bash
# The desktop's selections in a real window: a mouse selection read by another program's PRIMARY
# reader, a middle click inserting another program's PRIMARY text in either mode, and the
# clipboard as the unnamed buffer once another program has copied something.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
# Undo=Classic: u is the one-level undo these steps type.
printf 'Undo=Classic\r\n' >>"$INI"
command -v xclip >/dev/null || fail "xclip is not installed (scripts/setup test)"

XCLIP_PIDS=()
stop_xclip() {
    local p
    for p in "${XCLIP_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    XCLIP_PIDS=()
}
# The test's status goes through to the shared clean-up.
selections_cleanup() {
    local rc=$?
    stop_xclip
    (exit "$rc")
    gui_cleanup
}
trap selections_cleanup EXIT

# Another program owns SELECTION (primary or clipboard) with TEXT, until it loses it.
# On a loaded machine xclip can miss its start; it is started again, up to three times.
outside_sets() {
    local try end
    for try in 1 2 3; do
        printf '%s' "$2" | xclip -quiet -selection "$1" -i >/dev/null 2>&1 &
        XCLIP_PIDS+=($!)
        end=$((SECONDS + 5))
        while [ "$SECONDS" -lt "$end" ]; do
            [ "$(xclip -o -selection "$1" 2>/dev/null || true)" = "$2" ] && return 0
            sleep 0.05
        done
    done
    fail "xclip did not take the $1 selection"
}

# What SELECTION holds once it holds something other than BEFORE (within a few seconds).
read_selection() {
    local got="" end=$((SECONDS + 5))
    while :; do
        got="$(xclip -o -selection "$1" 2>/dev/null || true)"
        [ "$got" != "$2" ] && break
        [ "$SECONDS" -lt "$end" ] || break
        sleep 0.05
    done
    printf '%s' "$got"
}

# A point of the main window in its own coordinates, as root coordinates for xdotool.
win_point() {  # x_fraction_percent y_fraction_percent
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WIN")"
    echo $((X + WIDTH * $1 / 100)) $((Y + HEIGHT * $2 / 100))
}

# --- A mouse selection is the PRIMARY selection.
step "mouse: start"
word=abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz
python3 -c 'import sys; open("mouse.txt", "wb").write((sys.argv[1] + "\r\n").encode() * 60)' "$word"
outside_sets primary "nothing yet"
oxe_start mouse.txt
main_window "mouse.txt"
step "mouse: double click on a word"
read -r px py < <(win_point 30 40)
xdotool mousemove --sync "$px" "$py"
xdotool click --repeat 2 --delay 80 1
got="$(read_selection primary "nothing yet")"
[ "$got" = "$word" ] || fail "PRIMARY holds \"$got\" after a double click on a word, expected the word"

step "mouse: drag over lines"
read -r ax ay < <(win_point 10 30)
read -r bx by < <(win_point 50 55)
xdotool mousemove --sync "$ax" "$ay" mousedown 1
for f in 35 40 45 50 55; do
    read -r mx my < <(win_point $((10 + (f - 30) * 2)) "$f")
    xdotool mousemove --sync "$mx" "$my"
    sleep 0.05
done
xdotool mousemove --sync "$bx" "$by" mouseup 1
got="$(read_selection primary "$word")"
lines="$(printf '%s\n' "$got" | wc -l)"
[ "$lines" -ge 3 ] || fail "PRIMARY holds \"$got\" after a drag over lines"
# The editor's own copy of its selection (yy) holds the same text.
typ 'yy'
clip="$(xclip -o -selection clipboard 2>/dev/null || true)"
[ "$clip" = "$got" ] || fail "PRIMARY \"$got\" is not the selection the editor copies, \"$clip\""
oxe_kill

# --- A middle click inserts the PRIMARY text, in COMMAND mode and in INSERT mode.
step "middle: start"
printf 'abc\r\n' >middle.txt
outside_sets primary "PRIM"
oxe_start middle.txt
main_window "middle.txt"
read -r cx cy < <(win_point 50 50)
step "middle: click in COMMAND mode"
xdotool mousemove --sync "$cx" "$cy" click 2
sleep 0.3
step "middle: u takes it back (still COMMAND mode)"
typ 'u'
step "middle: click again"
xdotool click 2
sleep 0.3
step "middle: i, '-', click in INSERT mode, '+', Escape, u"
typ 'i-'
xdotool click 2
sleep 0.3
typ '+'
keys Escape
typ 'u'
step "middle: ZZ"
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
py_bytes want "b'abc\r\nPRIM-PRIM'"
same_bytes middle.txt want

# --- A PRIMARY text with a character a Windows-1252 text cannot hold is refused; nothing changes.
step "unfit: start on a Windows-1252 file"
py_bytes unfit.txt "b'caf\\xe9\\r\\n'"
cp unfit.txt unfit.orig
outside_sets primary "漢字"
oxe_start unfit.txt
main_window "unfit.txt"
read -r cx cy < <(win_point 50 50)
step "unfit: middle click"
xdotool mousemove --sync "$cx" "$cy" click 2
answer "System Message" Return
refocus
step "unfit: ZZ leaves the file as it was"
typ 'ZZ'
expect_exit_ok
same_bytes unfit.txt unfit.orig

# --- After yy, text copied in another program puts as characters; the editor's own lines as lines.
step "clipboard: start"
printf 'one\r\ntwo\r\nthree\r\n' >clip.txt
oxe_start clip.txt
main_window "clip.txt"
step "clipboard: yy, then another program copies XY"
typ 'yy'
outside_sets clipboard "XY"
step "clipboard: j p puts characters at the caret"
typ 'jp'
step "clipboard: yy p puts the line below"
typ 'yyp'
step "clipboard: ZZ"
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
py_bytes want "b'one\r\nXYtwo\r\nXYtwo\r\nthree\r\n'"
same_bytes clip.txt want
echo "ok"
