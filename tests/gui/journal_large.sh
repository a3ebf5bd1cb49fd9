#!/usr/bin/env bash
# A crash in a file of several MB loses nothing and costs a small journal: edits in its first and
# in its last chunk, the editor killed with SIGKILL, the journal under 64 KB (it names the file's
# unchanged chunks instead of copying them), started again on the file: Yes in the Recovery box
# and a save give the bytes a script makes by applying the same edits to the original.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# About 4 MB of LF lines (some 270 chunks), no line end after the last line; the expected text:
# "first " at its start and "end " at the start of its last line.
python3 - <<'EOF'
lines = [b"line %07d of a file of several megabytes, " % i + b"y" * (i % 37) for i in range(60000)]
text = b"\n".join(lines)
open("big.orig", "wb").write(text)
last = text.rfind(b"\n") + 1
open("expected.txt", "wb").write(b"first " + text[:last] + b"end " + text[last:])
EOF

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
