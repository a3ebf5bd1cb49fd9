#!/usr/bin/env bash
# A file of several chunks in a real window: the Action menu's chunk commands, edits that
# survive moves between chunks, Save with a backup, line-end conversion at load, and the
# caption of a file opened read-only from the Open dialog.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# 500 lines of 80 bytes (CR LF included): 40000 bytes, loaded as three chunks that end after
# lines 185 and 370, i.e. at bytes 14800 and 29600.
python3 - <<'EOF'
lines = [b"line %05d: " % i + b"x" * 66 + b"\r\n" for i in range(500)]
open("big.orig", "wb").write(b"".join(lines))
EOF
[ "$(wc -c <big.orig)" -eq 40000 ] || fail "the test file is not 40000 bytes"

# Where the loader cuts a pure CR LF file: a piece ends after the first CR LF at or after
# 14750 bytes from its start.
bounds="$(python3 - <<'EOF'
data = open("big.orig", "rb").read()
start, ends = 0, []
while True:
    end = start + 15000 - 250
    if end >= len(data):
        ends.append(len(data))
        break
    i = data.find(b"\r", end, end + 248)
    end = end + 0 if i < 0 else i + 2
    ends.append(end)
    start = end
print(" ".join(map(str, ends)))
EOF
)"
[ "$bounds" = "14800 29600 40000" ] || fail "unexpected chunk ends $bounds"

# --- Next, Previous, Goto: an edit in chunk 1 survives moves to chunks 0 and 2 and back.
step "open big.txt"
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt"

step "Next Chunk, edit chunk 1"
menu a n
insert "<c1>"
step "Previous Chunk, edit chunk 0"
menu a p
insert "<c0>"
step "Goto Chunk 2, edit it"
menu a g
answer_prompt "Paging" 2
refocus
insert "<c2>"
step "Goto Chunk 1, edit it again"
menu a g
answer_prompt "Paging" 1
refocus
insert "<c1b>"
# Next on the last chunk does nothing.
step "Goto Chunk 9 (clamped to 2), Next, edit"
menu a g
answer_prompt "Paging" 9
refocus
menu a n
insert "<end>"

step "File > Save"
py_bytes want "(lambda o: b'<c0>' + o[:14800] + b'<c1b><c1>' + o[14800:29600] + b'<end><c2>' + o[29600:])(open('big.orig','rb').read())"
menu f s
wait_bytes big.txt want
same_bytes big.bak big.orig
# Saved: closing asks nothing.
step "ZZ after the save"
keys shift+z shift+z
expect_exit_ok

# --- Split (caret in either half), Top and Bottom of Chunk, Remove with No and with Yes.
step "open big.txt again"
rm -f big.bak
cp big.orig big.txt
oxe_start big.txt
main_window "big.txt"

# Chunk 0 holds 185 lines and the empty line after the last CR LF: 186 lines, cut at line 93
# (byte 7440). With the caret on the last line the first half becomes a chunk of its own in
# front, and the caret stays at the end of the text.
step "Bottom of Chunk, Split Current Chunk, edit"
menu a b
menu a s
insert "<bot>"
step "Previous Chunk (the new first half), Bottom, edit"
menu a p
menu a b
insert "<mid>"
step "Top of Chunk, edit"
menu a t
insert "<top>"
# The former chunk 1 is now chunk 2; with the caret at its top the second half (from byte
# 7440 of the chunk, 22240 of the file) becomes a new chunk 3 behind it.
step "Goto Chunk 2, Split Current Chunk, Next, edit"
menu a g
answer_prompt "Paging" 2
refocus
menu a s
menu a n
insert "<s>"
step "Next (the former last chunk), Remove answered No, edit"
menu a n
menu a r
answer "System Message" n
refocus
insert "<k>"
step "Remove answered Yes: the last chunk and its edit go, the one before shows"
menu a r
answer "System Message" y
refocus
insert "<r>"

step "File > Save after split and remove"
py_bytes want "(lambda o: b'<top>' + o[:7440] + b'<mid>' + o[7440:14800] + b'<bot>' + o[14800:22240] + b'<r><s>' + o[22240:29600])(open('big.orig','rb').read())"
menu f s
wait_bytes big.txt want
same_bytes big.bak big.orig
step "ZZ after the second save"
keys shift+z shift+z
expect_exit_ok

# --- A file with LF line ends under Line_ends=DOS: the conversion question at load.
step "LF file, conversion answered Yes"
printf '[Settings]\r\nPrompt=0\r\nLine_ends=DOS\r\nBackup_name=DOS\r\n' >"$INI"
printf 'first\nsecond line\n\n\tlast\n' >lf.txt
cp lf.txt lf.orig
oxe_start lf.txt
answer "System Message" y
main_window "*lf.txt"  # the converted text is not saved yet
menu f s
printf 'first\r\nsecond line\r\n\r\n\tlast\r\n' >want
wait_bytes lf.txt want
same_bytes lf.bak lf.orig
step "ZZ after saving the converted file"
keys shift+z shift+z
expect_exit_ok

step "LF file, conversion answered No"
rm -f lf.bak
cp lf.orig lf.txt
oxe_start lf.txt
answer "System Message" n
main_window "lf.txt"
# Loaded byte for byte and unchanged: ZZ asks nothing and writes nothing.
keys shift+z shift+z
expect_exit_ok
same_bytes lf.txt lf.orig
[ ! -e lf.bak ] || fail "a backup was made although nothing was saved"

step "a converted file that was not saved counts as changed"
oxe_start lf.txt
answer "System Message" y
main_window "*lf.txt"
keys shift+z shift+z
answer "File Has Changed" n
expect_exit_ok
same_bytes lf.txt lf.orig
write_ini 0

# --- File > Open with "Read only" ticked.
step "File > Open with Read only"
printf 'Read Only Text\r\n' >ro.txt
cp ro.txt ro.orig
oxe_start
main_window "OXE Editor"
menu f o
expect_title "OPEN FILE"
focus "$WIN"
keys alt+r        # the "Read only" check box
keys alt+n        # back to the file name
typ "$WORK/ro.txt"
keys Return
wait_gone "OPEN FILE" 5 || fail "the Open dialog stayed open"
main_window "ro.txt  [read only]"
step "typing into the read-only text changes nothing"
insert "zz"
keys shift+z shift+z
expect_exit_ok
same_bytes ro.txt ro.orig
[ ! -e ro.bak ] || fail "a backup was made of the read-only file"
echo "ok"
