#!/usr/bin/env bash
# Printing to a PDF file in a real window: the file proposed is named after the text and lies
# beside it, the user may change it in the print dialog, and an unnamed text proposes oxe.pdf in
# the working directory. The print support is loaded at the first print, not at the start.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
command -v pdftotext >/dev/null || fail "pdftotext is not installed (scripts/setup test)"

# File > Print, then in the print dialog the keys given, then Return (Print).
print_with() {
    menu f p
    expect_title "Print"
    focus "$WIN"
    [ $# -eq 0 ] || "$@"
    keys Return
    wait_gone "Print" 5 || fail "the print dialog stayed open"
}

# Waits for FILE to be a PDF that holds TEXT.
expect_pdf_with() {
    local end=$((SECONDS + 10))
    until [ -s "$1" ] && pdftotext "$1" - 2>/dev/null | grep -qF "$2"; do
        [ "$SECONDS" -lt "$end" ] || fail "$1 was not written with \"$2\" in it"
        sleep 0.1
    done
}

step "named text: start on texts/notes.txt from another folder"
mkdir texts
printf 'Noted line\r\n' >texts/notes.txt
oxe_start texts/notes.txt
main_window "notes.txt"
# Whether the process has the toolkit's print support library loaded.
print_support_loaded() { grep -q 'libQt6PrintSupport' "/proc/$OXE_PID/maps"; }
! print_support_loaded || fail "the print support was loaded before anything was printed"
step "named text: print, accepting the proposed file"
print_with
print_support_loaded || fail "printing did not load the print support"
expect_pdf_with texts/notes.pdf "Noted line"
[ ! -e notes.pdf ] || fail "a notes.pdf was written in the working directory too"

step "named text: print, the file changed in the dialog (Alt+F: Output file)"
change_file() {
    keys alt+f ctrl+a
    typ "$WORK/changed.pdf"
}
print_with change_file
expect_pdf_with changed.pdf "Noted line"
refocus
step "named text: quit"
typ 'ZZ'
expect_exit_ok

step "unnamed text: start, type a line"
oxe_start
main_window "OXE Editor"
typ 'iUnnamed words'
keys Escape
step "unnamed text: print"
print_with
expect_pdf_with oxe.pdf "Unnamed words"
echo "ok"
