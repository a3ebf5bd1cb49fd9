#!/usr/bin/env bash
# What the screen shows of the text: after :e of a UTF-8 file from an ASCII one every character
# is drawn (the window shows what a fresh start on the UTF-8 file shows, pixel for pixel), and a
# tab and Tab spaces put the next character in one column, at Tab=8 and at Tab=4 (measured on
# the screen).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# An ini file for a window at LEFT, 560 x 400, Prompt=0, with more settings lines and sections.
placed_ini() {  # file left [settings lines] [sections]
    printf '[Settings]\r\nPrompt=0\r\n%s[SizeAndShape]\r\nLeft=%s\r\nTop=0\r\nRight=%s\r\nBottom=400\r\n%s' \
        "${3:-}" "$2" $(($2 + 560)) "${4:-}" >"$1"
}

# The left edges of the text's lines on a picture of a window: for each run of rows of the text
# area (black, under the menu bar) holding the text's colour (cyan), its leftmost column, one a line.
ink_edges() {
    convert "$1" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
# P6, width, height, 255, one whitespace byte, then the pixels.
header = data.split(maxsplit=3)
w, h = int(header[1]), int(header[2])
px = data[len(data) - w * h * 3:]
def black(x, y):
    return px[3 * (y * w + x):3 * (y * w + x) + 3] == b"\0\0\0"
top = next(y for y in range(h) if black(w // 2, y))
rows = []
for y in range(top, h):
    row = px[y * w * 3:(y + 1) * w * 3]
    xs = [x for x in range(w) if row[3 * x] < 80 and row[3 * x + 1] > 80 and row[3 * x + 2] > 80]
    rows.append(min(xs) if xs else None)
run = None
for y, x in enumerate(rows + [None]):
    if x is None:
        if run is not None:
            print(run)
        run = None
    else:
        run = x if run is None else min(run, x)
'
}

step "open a UTF-8 file with :e from an ASCII one"
printf 'plain ascii text\n' >ascii.txt
printf '\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f e oao \xc3\xa9\xc3\xa8\xc3\xa7\xc3\xa0 \xe2\x82\xac \xce\xb1\xce\xb2\xce\xb3\n\xc3\x84\xc3\x96\xc3\x9c line two\n' >utf8.txt
placed_ini "$INI" 0
placed_ini fresh.ini 600
oxe_start ascii.txt
main_window "ascii.txt"
typ ":e"
expect_title "OPEN FILE"
focus "$WIN"
typ "$WORK/utf8.txt"
keys Return
wait_gone "OPEN FILE" 5 || fail "the Open dialog stayed open"
main_window "utf8.txt"
opened_win="$MAIN_WIN"

step "a fresh start on the UTF-8 file"
"$OXE" -i fresh.ini utf8.txt >"$WORK/fresh.out" 2>&1 &
fresh_pid=$!
fresh_win=""
end=$((SECONDS + 20))
while [ -z "$fresh_win" ]; do
    for w in $(xdotool search --onlyvisible --name '^utf8\.txt$' 2>/dev/null || true); do
        [ "$w" = "$opened_win" ] || fresh_win="$w"
    done
    [ -n "$fresh_win" ] || [ "$SECONDS" -lt "$end" ] || fail "no second window"
    sleep 0.1
done
focus "$fresh_win"
sleep 0.3
import -window "$opened_win" opened.png || fail "no picture of the window that opened the file"
focus "$opened_win"
sleep 0.3
import -window "$fresh_win" fresh.png || fail "no picture of the fresh window"
kill "$fresh_pid" 2>/dev/null || true
wait "$fresh_pid" 2>/dev/null || true

step "both show every character"
if ! diff_pixels="$(compare -metric AE opened.png fresh.png null: 2>&1)"; then
    cp opened.png fresh.png "${TMPDIR:-/tmp}/" 2>/dev/null || true
    fail "$diff_pixels pixels differ (opened.png, fresh.png in ${TMPDIR:-/tmp})"
fi
[ -n "$(ink_edges fresh.png)" ] || fail "the fresh window shows no text"
refocus
keys shift+z shift+z
expect_exit_ok

# The default font, and a mono face whose average width is not its characters' width.
fonts=("" $'[FontCodes]\r\nlfHeight=-16\r\nlfWeight=400\r\nlfFaceName=WenQuanYi Micro Hei Mono\r\n')
for font in "${fonts[@]}"; do
    for tab in 8 4; do
        step "Tab=$tab${font:+, WenQuanYi Micro Hei Mono}: a tab and $tab spaces put X in one column"
        spaces="$(printf '%*s' "$tab" '')"
        printf '\tX\n%sX\nX\n\t\tX\n%s%sX\n' "$spaces" "$spaces" "$spaces" >tabs.txt
        placed_ini "$INI" 0 "Tab=$tab"$'\r\n' "$font"
        oxe_start tabs.txt
        main_window "tabs.txt"
        keys G  # the caret away from the lines measured
        focus "$(xdotool search --onlyvisible --name '' | head -n 1)"
        sleep 0.3
        import -window "$MAIN_WIN" tabs.png || fail "no picture of the window"
        mapfile -t edges < <(ink_edges tabs.png)
        [ "${#edges[@]}" -ge 5 ] || fail "found ${#edges[@]} lines of text, not 5: ${edges[*]}"
        [ "${edges[0]}" = "${edges[1]}" ] || fail "\\tX starts at x=${edges[0]}, $tab spaces then X at x=${edges[1]}"
        [ "${edges[3]}" = "${edges[4]}" ] ||
            fail "\\t\\tX starts at x=${edges[3]}, $((2 * tab)) spaces then X at x=${edges[4]}"
        [ "${edges[0]}" -gt "${edges[2]}" ] || fail "the tab moved nothing: ${edges[*]}"
        refocus
        keys shift+z shift+z
        expect_exit_ok
    done
done

echo "ok"
