#!/usr/bin/env bash
# A file of 30 MB in a real window, its measuring slowed to take seconds: its first chunk shows
# at once, keys typed at once are handled (the caption marks the change) while the rest is still
# measured, G waits for the count with its progress window and reaches the last line, and Save
# writes the file byte for byte with both edits. A file whose first megabyte has only LF line
# ends and a CR far after it asks the conversion question once the CR is found and shows its
# first chunk again, converted; edited before the CR is found, it keeps the edits, converted,
# and says so.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

python3 - <<'EOF2'
lines = [b"%08d a line of a large log with a few words on it\n" % i for i in range(600000)]
open("big.orig", "wb").write(b"".join(lines) + b"the last line")
lines[500000] = lines[500000][:-1] + b"\r\n"
open("late.orig", "wb").write(b"".join(lines))
EOF2

# About 2000 chunks handed over in batches of 256, each batch followed by this wait: the count
# takes more than 7 s.
export OXE_TEST_SLOW_CUT=1000

step "open big.txt and type at once while it is counted"
cp big.orig big.txt
started=$SECONDS
oxe_start big.txt
main_window "big.txt" 30
insert "xyz"
main_window "*big.txt" 5
[ $((SECONDS - started)) -le 5 ] || fail "the keys waited for the count"
step "G waits for the count, with its progress window"
keys shift+g
expect_title "OXE Editor" 5
wait_gone "OXE Editor" 20 || fail "the progress window stayed open"
refocus
insert "<G>"
step "File > Save"
py_bytes want "(lambda o: b'xyz' + o[:o.rfind(b'\n') + 1] + b'<G>' + o[o.rfind(b'\n') + 1:])(open('big.orig','rb').read())"
menu f s
wait_bytes big.txt want 30
keys shift+z shift+z
expect_exit_ok 20

step "a CR far into a file of LF line ends asks after the first paint"
cp late.orig late.txt
oxe_start late.txt
expect_title "System Message" 30
focus "$WIN"
keys Return
wait_gone "System Message" 5 || fail "the conversion question stayed open"
# Converted, the text differs from the file on disk, as at an open that asks at once.
main_window "*late.txt" 30
oxe_kill
same_bytes late.txt late.orig

step "keys typed before the late CR is found: kept, the text converted unasked"
cp late.orig edited.txt
oxe_start edited.txt
main_window "edited.txt" 30
insert "ab"
answer "System Message" Escape  # an OK box: a Yes/No question would not take it as No
refocus
menu f s
py_bytes want "b'ab' + open('late.orig','rb').read().replace(b'\r\n', b'\n')"
wait_bytes edited.txt want 30
keys shift+z shift+z
expect_exit_ok 20

echo "background_cut: ok"
