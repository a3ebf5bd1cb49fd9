#!/usr/bin/env bash
# UTF-8 text in a real window: a UTF-8 file is edited on whole characters (x on a two-byte
# character, a typed é, a pasted 漢字) and saved as UTF-8; a Latin-1 file saves byte for byte
# after an edit elsewhere; the caption keeps the name's case; printing to PDF gives back the
# characters.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# héllo wörld – 漢字 on the first line.
py_bytes utf8.txt "'h\u00e9llo w\u00f6rld \u2013 \u6f22\u5b57\r\nsecond line\r\n'.encode()"
cp utf8.txt utf8.orig

step "a UTF-8 file opens with its characters"
oxe_start utf8.txt
main_window "utf8.txt"
import -window root "$WORK/utf8.png" 2>/dev/null || true

step "x on é removes its two bytes"
keys l x
step "i, a typed é, Escape"
keys i
typ "é"
keys Escape
step "P of 漢字 from the clipboard"
printf '漢字' | xclip -selection clipboard -i
sleep 0.3
keys shift+p
step "ZZ, saved"
quit_saving 0
py_bytes expected "'h\u00e9\u6f22\u5b57llo w\u00f6rld \u2013 \u6f22\u5b57\r\nsecond line\r\n'.encode()"
same_bytes utf8.txt expected
same_bytes utf8.bak utf8.orig

step "print to PDF reads back the characters"
oxe_start utf8.txt
main_window "utf8.txt"
menu f p
answer "Print" Return
end=$((SECONDS + 20))
while [ ! -s utf8.pdf ] || ! pdftotext -enc UTF-8 utf8.pdf pdf.txt 2>/dev/null || ! grep -q . pdf.txt; do
    [ "$SECONDS" -lt "$end" ] || fail "no readable utf8.pdf within 20 s"
    sleep 0.2
done
grep -qF "hé漢字llo wörld – 漢字" pdf.txt || fail "the PDF reads back as: $(cat pdf.txt)"
refocus
keys shift+z shift+z
expect_exit_ok

step "a Latin-1 file saves byte for byte after an edit on another line"
py_bytes latin.txt "b'caf\xe9 \xe0 \xff\x80\r\nx\r\n'"
oxe_start latin.txt
main_window "latin.txt"
keys j dollar i
typ "y"
keys Escape
quit_saving 0
py_bytes expected "b'caf\xe9 \xe0 \xff\x80\r\nxy\r\n'"
same_bytes latin.txt expected

step "the caption of README.md keeps its case"
printf 'read me\r\n' >README.md
oxe_start README.md
main_window "README.md"
keys shift+z shift+z
expect_exit_ok
echo "ok"
