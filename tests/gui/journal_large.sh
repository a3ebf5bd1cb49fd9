#!/usr/bin/env bash
# A crash in a file of several MB loses nothing and costs a small journal: edits in its first and
# in its last chunk, the editor killed with SIGKILL, the journal under 64 KB (it names the file's
# unchanged chunks instead of copying them), started again on the file: Yes in the Recovery box
# and a save give the bytes a script makes by applying the same edits to the original.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# About 4 MB of LF lines (some 270 chunks; OXE_LARGE_LINES sets their number, 17000000 makes about
# 1 GB), no line end after the last line; the expected text: "first " at its start and "end " at
# the start of its last line.
python3 - "${OXE_LARGE_LINES:-60000}" <<'EOF'
import sys
n = int(sys.argv[1])
def line(i):
    return b"line %08d of a file of several megabytes, " % i + b"y" * (i % 37)
with open("big.orig", "wb") as orig, open("expected.txt", "wb") as expected:
    expected.write(b"first ")
    for first in range(0, n - 1, 100000):
        piece = b"".join(line(i) + b"\n" for i in range(first, min(n - 1, first + 100000)))
        orig.write(piece)
        expected.write(piece)
    orig.write(line(n - 1))
    expected.write(b"end " + line(n - 1))
EOF

echo "the file: $(stat -c %s big.orig) bytes"

journal_size() { find "$XDG_STATE_HOME" -name '*.journal' -printf '%s\n' 2>/dev/null | head -n 1; }

step "edits in the first and the last chunk, then kill -9"
cp big.orig crash.txt
oxe_start crash.txt
main_window "crash.txt"
insert "first "
typ G0
insert "end "
sleep 1.5  # every key handled, the journal on the disk
kill -9 "$OXE_PID"
wait "$OXE_PID" 2>/dev/null || true
OXE_PID=""
size="$(journal_size)"
[ -n "$size" ] || fail "no journal after the edits"
[ "$size" -lt 65536 ] || fail "the journal of two edits in a file of several MB has $size bytes"
echo "journal after the kill: $size bytes"

step "recovered and saved"
oxe_start crash.txt
answer "Recovery" Return  # Yes is the default button
main_window "*crash.txt"
menu f s
sleep 0.5
keys shift+z shift+z
expect_exit_ok
same_bytes crash.txt expected.txt
[ -z "$(journal_size)" ] || fail "a journal is left after the save and a clean exit"
echo "ok"
