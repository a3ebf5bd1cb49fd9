#!/usr/bin/env bash
# Text typed through the input method: dead keys of a German and a French keyboard, and a compose
# sequence, type their characters into the text, in a UTF-8 text and in a Windows-1252 one, and the
# saved bytes hold them (UTF-8, or the Windows-1252 bytes).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
command -v setxkbmap >/dev/null || fail "setxkbmap is not installed"
# The compose tables are chosen by the locale.
export LC_ALL=C.UTF-8
trap 'setxkbmap us 2>/dev/null || true; gui_cleanup' EXIT

# Starts the editor on FILE, types the keys of INSERT mode, saves with ZZ, checks the bytes.
type_and_save() {
    local file="$1" expected="$2"
    shift 2
    oxe_start "$file"
    main_window "$file"
    keys i
    keys "$@"
    keys Escape
    quit_saving 0
    py_bytes want "$expected"
    same_bytes "$file" want
}

step "German dead keys: acute, circumflex, diaeresis, grave"
setxkbmap de || fail "setxkbmap de failed"
printf 'x\n' >de.txt
type_and_save de.txt "'éêôüàx\n'.encode()" \
    dead_acute e dead_circumflex e dead_circumflex o dead_diaeresis u dead_grave a

step "French dead keys: circumflex and diaeresis, and the keys of é and à"
setxkbmap fr || fail "setxkbmap fr failed"
printf 'x\n' >fr.txt
type_and_save fr.txt "'éêôüàx\n'.encode()" \
    eacute dead_circumflex e dead_circumflex o dead_diaeresis u agrave

step "the compose key, through the compose input method"
setxkbmap us
printf 'x\n' >compose.txt
QT_IM_MODULE=compose type_and_save compose.txt "'éöx\n'.encode()" \
    Multi_key apostrophe e Multi_key quotedbl o

step "a Windows-1252 text takes the characters it has bytes for"
setxkbmap de
printf 'caf\xe9\r\n' >latin.txt
QT_IM_MODULE=compose type_and_save latin.txt "b'\xe9\xea\xf4\xfc\xe0caf\xe9\r\n'" \
    dead_acute e dead_circumflex e dead_circumflex o dead_diaeresis u dead_grave a

echo "ok"
