#!/usr/bin/env bash
# Starting in a real window: a file name with a space is one argument, an absolute path of a new
# file opens it there, and a stored window rectangle that cannot be shown gives a visible window
# at the default place, written back at exit.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# Ini keys of section SizeAndShape in the ini file, as "Left Top Right Bottom".
stored_rect() {
    python3 - "$INI" <<'EOF'
import sys, re
text = open(sys.argv[1], 'rb').read().decode('latin-1')
sec = re.search(r'\[SizeAndShape\](.*?)(\n\[|\Z)', text, re.S | re.I)
vals = {}
for line in (sec.group(1) if sec else '').splitlines():
    if '=' in line:
        k, v = line.split('=', 1)
        vals[k.strip().lower()] = v.strip()
print(*(vals.get(k, '-') for k in ('left', 'top', 'right', 'bottom')))
EOF
}

step "a name with a space"
printf 'spaced\r\n' >"a b.txt"
oxe_start "a b.txt"
main_window "a b.txt"
typ 'x'
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
py_bytes want "b'paced\r\n'"
same_bytes "a b.txt" want
[ ! -e a ] && [ ! -e b.txt ] || fail "the name was split at its space"

step "an absolute path of a new file"
mkdir -p "$WORK/far away"
oxe_start "$WORK/far away/new.txt"
main_window "new.txt"
typ 'inew text'
keys Escape
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
py_bytes want "b'new text'"
wait_bytes "$WORK/far away/new.txt" want

for rect in "900 50 10 450" "50 50 2147483647 450" "50 400 600 100" "-5000 -5000 -4400 -4600"; do
    read -r l t r b <<<"$rect"
    step "window rectangle Left=$l Top=$t Right=$r Bottom=$b"
    printf '[Settings]\r\nPrompt=0\r\n[SizeAndShape]\r\nLeft=%s\r\nTop=%s\r\nRight=%s\r\nBottom=%s\r\n' \
        "$l" "$t" "$r" "$b" >"$INI"
    printf 'seen\r\n' >seen.txt
    oxe_start seen.txt
    main_window "seen.txt" 20
    eval "$(xdotool getwindowgeometry --shell "$MAIN_WIN")"
    [ "$WIDTH" -ge 100 ] && [ "$HEIGHT" -ge 50 ] || fail "the window is ${WIDTH}x$HEIGHT"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + 100)) -le 1280 ] && [ $((Y + 50)) -le 1024 ] ||
        fail "the window is at $X,$Y, off the screen"
    step "Left=$l Right=$r: quit, the place written back"
    typ 'ZZ'
    expect_exit_ok
    read -r l2 t2 r2 b2 <<<"$(stored_rect)"
    [ "$r2" != - ] && [ "$l2" != - ] && [ "$r2" -gt "$l2" ] && [ "$b2" -gt "$t2" ] ||
        fail "the rectangle written back is $l2 $t2 $r2 $b2"
done
echo "ok"
