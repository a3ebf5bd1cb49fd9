#!/usr/bin/env bash
# A file of far more than 99 chunks in a real window: it opens at its first chunk, Goto Chunk
# reaches chunk 150, a search finds a word in the last chunk, G the last line, and Save writes it
# byte for byte with LF line ends; a replace-all over every line is saved byte for byte; a file
# another program appends to while it is open is told of, and never saved mixed. With
# Max_chunks=99 the same file is refused and left alone. OXE_LARGE_LINES sets the number of lines
# (17900000 makes the file about 1 GB).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# 50000 LF lines of 60 bytes and a last line without a line end: about 3 MB, some 200 chunks.
python3 - "${OXE_LARGE_LINES:-50000}" <<'EOF'
import sys
n = int(sys.argv[1])
with open("big.orig", "wb") as out:
    for first in range(0, n, 100000):
        lines = [b"%08d lorem ipsum dolor sit amet, consectetur adipiscing.\n" % i
                 for i in range(first, min(n, first + 100000))]
        if first <= n - 2 < first + len(lines):
            lines[n - 2 - first] = lines[n - 2 - first][:-1] + b" zanzibarquux\n"
        out.write(b"".join(lines))
    out.write(b"the last line")
EOF

# Where the loader cuts an LF file: a piece ends after the first LF within 248 bytes from 14750
# bytes past its start. The start of chunk 150, the word's place, the last line's start.
read -r chunks c150 word last <<<"$(python3 - <<'EOF'
data = open("big.orig", "rb").read()
start, starts = 0, []
while True:
    starts.append(start)
    end = start + 15000 - 250
    if end >= len(data):
        break
    i = data.find(b"\n", end, end + 248)
    start = end if i < 0 else i + 1
print(len(starts), starts[150], data.find(b"zanzibarquux"), data.rfind(b"\n") + 1)
EOF
)"
[ "$chunks" -gt 150 ] || fail "the test file has only $chunks chunks"

step "open big.txt"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt" 30

step "edit the first chunk at its start"
insert "<top>"
step "Goto Chunk 150, edit it"
menu a g
answer_prompt "Paging" 150
refocus
insert "<c150>"
step "search into the last chunk, edit there"
keys slash
answer_prompt "SEARCH" "zanzibarquux"
refocus
insert "<found>"
step "G to the last line, edit it"
keys shift+g
insert "<G>"

step "File > Save"
py_bytes want "(lambda o: b'<top>' + o[:$c150] + b'<c150>' + o[$c150:$word] + b'<found>' + o[$word:$last] + b'<G>' + o[$last:])(open('big.orig','rb').read())"
menu f s
wait_bytes big.txt want 30
step "ZZ after the save"
keys shift+z shift+z
expect_exit_ok 20

step "replace-all of a word on every line, then File > Save"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt" 30
keys colon g
expect_title "Search & Replace"
focus "$WIN"
typ "lorem"
keys Tab
typ "LOREM"
# Without confirmation (Confirm before Replace is on at a start), from Begin.
keys alt+o
keys alt+b
sleep 2
# Input is dropped while the run's progress window lives (a large file's run lasts a while).
for _ in 1 2 3 4 5 6; do
    keys alt+c
    wait_gone "Search & Replace" 10 && break
done
wait_gone "Search & Replace" 1 || fail "the Search & Replace dialog stayed open"
refocus
py_bytes want "open('big.orig','rb').read().replace(b'lorem', b'LOREM')"
menu f s
wait_bytes big.txt want 30
keys shift+z shift+z
expect_exit_ok 20

step "another program appends to the open file"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt" 30
# G waits for the file's measuring to end: the append comes to a file wholly cut.
keys shift+g
printf 'appended by another program\n' >>big.txt
cp big.txt big.theirs
# A chunk not read since the open must be read now: the file is no longer the one loaded.
menu a g
answer_prompt "Paging" 100
answer "System Message" Return
refocus
step "File > Save is refused"
menu f s
answer "WARNING" Return
refocus
keys shift+z shift+z
expect_exit_ok 20
same_bytes big.txt big.theirs

step "Max_chunks=99 refuses the file"
cp big.orig big.txt
printf '[Settings]\r\nPrompt=0\r\nMax_chunks=99\r\n' >"$INI"
oxe_start big.txt
expect_title "Message Dispatched" 30
focus "$WIN"
keys Return
wait_gone "Message Dispatched" 5 || fail "the refusal stayed open"
main_window "noname"
step "ZZ after the refusal"
keys shift+z shift+z
expect_exit_ok 20
same_bytes big.txt big.orig
grep -q '^Max_chunks=99' "$INI" || fail "Max_chunks was not written back: $(cat "$INI")"

echo "large_file: ok"
