#!/usr/bin/env bash
# The desktop's habits: Ctrl+V pastes in INSERT mode, Ctrl+S saves (in both modes), Ctrl+Q
# closes, the caption starts with "*" while the text has unsaved changes; the mouse wheel goes
# on past the end of the chunk in view into the next chunk, and back.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
command -v xclip >/dev/null || fail "xclip is not installed"

step "Ctrl+V in INSERT mode pastes the clipboard"
printf 'one\n' >keys.txt
oxe_start keys.txt
main_window "keys.txt"
printf 'PASTED' | xclip -selection clipboard
keys i ctrl+v Escape
wait_title "*keys.txt" 5 || fail "the caption does not start with * after the paste: $(xdotool getwindowname "$MAIN_WIN")"

step "Ctrl+S saves, and the caption loses its *"
keys ctrl+s
py_bytes want "b'PASTEDone\n'"
wait_bytes keys.txt want
wait_title "keys.txt" 5 || fail "the caption still marks the saved text: $(xdotool getwindowname "$MAIN_WIN")"

step "Ctrl+S in INSERT mode"
keys i
typ "x"
wait_title "*keys.txt" 5 || fail "the caption does not start with * after typing"
keys ctrl+s
py_bytes want "b'PASTEDxone\n'"
wait_bytes keys.txt want
wait_title "keys.txt" 5 || fail "the caption still marks the saved text"
keys Escape

step "Ctrl+Q closes the window"
keys ctrl+q
expect_exit_ok

# The chunk indicator's part of a picture of the window: the left of its bottom row.
indicator() {
    import -window "$MAIN_WIN" shot.png || fail "no picture of the window"
    local w
    w="$(identify -format %w shot.png)"
    convert shot.png -gravity SouthWest -crop "$((w * 2 / 5))x18+0+0" +repage "$1"
}

step "the wheel goes on into the next chunk"
python3 -c '
import sys
with open("big.txt", "wb") as f:
    for i in range(450):
        f.write(b"line %04d " % i + b"x" * 88 + b"\r\n")
'
oxe_start big.txt
main_window "big.txt"
indicator chunk0.png
xdotool mousemove --window "$MAIN_WIN" 200 150
notches=0
while :; do
    xdotool click 5
    notches=$((notches + 1))
    [ "$notches" -lt 300 ] || fail "300 notches of the wheel never left chunk 0"
    sleep 0.05
    indicator now.png
    compare -metric AE chunk0.png now.png null: >/dev/null 2>&1 || break
done
typ "i@"
keys Escape

step "back up the wheel goes into chunk 0's last lines"
xdotool mousemove --window "$MAIN_WIN" 200 150
xdotool click 4
end=$((SECONDS + 5))
while :; do
    sleep 0.05
    indicator now.png
    compare -metric AE chunk0.png now.png null: >/dev/null 2>&1 && break
    [ "$SECONDS" -lt "$end" ] || fail "a notch up did not go back into chunk 0"
done
typ "i#"
keys Escape
quit_saving 0

step "the marks stand where chunk 0 ends and chunk 1 begins"
# @ went in at the start of chunk 1, where the wheel left the caret; # at the end of chunk 0 (its
# last line, after the last line end), where going back put it.
python3 - big.txt <<'EOF' || fail "the marks are not where the chunks meet"
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
marked = [(i, l) for i, l in enumerate(lines) if b"@" in l or b"#" in l]
print("marked lines:", [(i, l[:20]) for i, l in marked])
assert len(marked) == 1, marked
i, line = marked[0]
assert line == b"#@line %04d " % i + b"x" * 88, line
# Chunk 0 holds about 15000 bytes: lines of 100 bytes.
assert 140 <= i <= 160, i
EOF
echo "ok"
