#!/usr/bin/env bash
# The menu bar and the keyboard in a real window: after Alt (alone, or with a menu's letter and
# then Escape) the bar either shows that it holds the keyboard, with its item highlighted, or the
# next key reaches the editor. No key is taken without a sign; Escape gives the keyboard back.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
command -v import >/dev/null || fail "ImageMagick's import is not installed (scripts/setup test)"

# The menu bar's strip of the main window, as raw pixels in FILE.
bar_shot() {
    import -window "$MAIN_WIN" -crop 600x22+0+0 +repage "rgb:$1" 2>/dev/null || fail "no screenshot"
}

# After the keys given, the bar's look: "lit" when it differs from the bar at rest, else "plain".
bar_after() {
    keys "$@"
    sleep 0.4
    bar_shot now.rgb
    if cmp -s rest.rgb now.rgb; then echo plain; else echo lit; fi
}

printf 'abcdefgh\r\n' >keys.txt
oxe_start keys.txt
main_window "keys.txt"
sleep 0.3
bar_shot rest.rgb
deleted=0

# One round: KEYS put the bar in the keyboard's way; then x. Lit: x went to the bar and Escape
# gives the keyboard back (the bar at rest again). Plain: x must have reached the editor.
round() {
    local look
    step "$*: the bar"
    look="$(bar_after "$@")"
    step "$*, then x (the bar $look)"
    keys x
    if [ "$look" = lit ]; then
        step "$*, x, Escape: the bar at rest again"
        [ "$(bar_after Escape)" = plain ] || fail "the bar stayed highlighted after Escape"
    else
        deleted=$((deleted + 1))
    fi
    step "$*: x after it reaches the editor"
    keys x
    deleted=$((deleted + 1))
}

round alt+f Escape
round alt
round alt+e Escape

step "ZZ"
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
python3 -c 'import sys; t = b"abcdefgh"; open("want", "wb").write(t[int(sys.argv[1]):] + b"\r\n")' "$deleted"
same_bytes keys.txt want
echo "ok ($deleted characters deleted)"
