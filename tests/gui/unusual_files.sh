#!/usr/bin/env bash
# Names that are not plain text files, given on the command line: a named pipe and /dev/zero
# give a message at once and an empty text (nothing blocks, nothing grows); a file with zero
# bytes says how many it drops; a path of 280 characters saves.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

mkfifo pipe
for name in "$WORK/pipe" /dev/zero; do
    step "start on $name: a message within a second"
    started="$(date +%s%N)"
    oxe_start "$name"
    expect_title "Message Dispatched" 5
    elapsed=$((($(date +%s%N) - started) / 1000000))
    [ "$elapsed" -le 1000 ] || fail "the message took $elapsed ms"
    focus "$WIN"
    keys Return
    wait_gone "Message Dispatched" 5 || fail "the message did not close"
    step "an empty text under the name of a failed load"
    main_window "noname"
    keys shift+z shift+z
    expect_exit_ok
done

step "a file with three zero bytes"
printf 'a\0b\r\n\0c\0\r\n' >zeros.txt
oxe_start zeros.txt
expect_title "System Message" 5
focus "$WIN"
keys Return
wait_gone "System Message" 5 || fail "the zero-bytes message did not close"
main_window "zeros.txt"
step "a save writes the text without them"
menu f s
printf 'ab\r\nc\r\n' >want
wait_bytes zeros.txt want
keys shift+z shift+z
expect_exit_ok

step "a path of 280 characters saves"
deep="$WORK/$(printf 'd%.0s' $(seq 1 120))/$(printf 'e%.0s' $(seq 1 80))"
mkdir -p "$deep"
long="$deep/$(printf 'f%.0s' $(seq 1 60)).txt"
[ "${#long}" -ge 280 ] || fail "the path has ${#long} characters"
printf 'old\r\n' >"$long"
oxe_start "$long"
main_window "$(basename "$long")"
typ "inew "
keys Escape
menu f s
printf 'new old\r\n' >want
wait_bytes "$long" want
same_bytes "${long%.txt}.bak" <(printf 'old\r\n')
keys shift+z shift+z
expect_exit_ok
