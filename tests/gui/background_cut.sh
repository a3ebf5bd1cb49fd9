#!/usr/bin/env bash
# A file of 30 MB in a real window: its first chunk shows while the rest is measured, G typed at
# once reaches the last line, and Save writes the file byte for byte with the edit there. A file
# whose first megabyte has only LF line ends and a CR far after it asks the conversion question
# once the CR is found, and shows its first chunk again, converted, as a file that asks at its
# head.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

python3 - <<'EOF2'
lines = [b"%08d a line of a large log with a few words on it\n" % i for i in range(600000)]
open("big.orig", "wb").write(b"".join(lines) + b"the last line")
lines[500000] = lines[500000][:-1] + b"\r\n"
open("late.orig", "wb").write(b"".join(lines))
EOF2

step "open big.txt and G at once"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt" 30
keys shift+g
insert "<G>"
step "File > Save"
py_bytes want "(lambda o: o[:o.rfind(b'\n') + 1] + b'<G>' + o[o.rfind(b'\n') + 1:])(open('big.orig','rb').read())"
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

echo "background_cut: ok"
