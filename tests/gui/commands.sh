#!/usr/bin/env bash
# The COMMAND-mode language typed into a real window as a user types it. Each run starts from
# a known file, types a sequence of commands, closes with ZZ (saving on the question, and
# confirming the end when Extra prompts is on) and compares the saved file byte for byte with
# the text built here.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# The settings file names no Prompt: Extra prompts keeps its default, on.
printf '[Settings]\r\nBackup_name=DOS\r\n' >"$INI"

python3 - <<'EOF'
lines = ["alpha one two three", "bravo four five", "charlie six", "delta seven eight",
         "echo nine", "foxtrot ten eleven", "golf twelve", "hotel", "india thirteen",
         "juliet fourteen", "kilo fifteen", "lima sixteen", "mike seventeen", "november",
         "oscar"]
open("base.txt", "wb").write("".join(l + "\r\n" for l in lines).encode())
EOF

# Writes FILE from the lines given after it, each ended with CR LF.
lines_file() {
    local f="$1"
    shift
    python3 -c 'import sys; open(sys.argv[1], "wb").write(b"".join(a.encode() + b"\r\n" for a in sys.argv[2:]))' "$f" "$@"
}

# Starts a run on a fresh copy of FILE (default base.txt) named cmd.txt.
start_run() {
    rm -f cmd.txt cmd.bak
    cp "${1:-base.txt}" cmd.txt
    cp cmd.txt cmd.orig
    oxe_start cmd.txt
    main_window "cmd.txt"
}

# ZZ on the changed text: Yes to "File Has Changed", then Yes to the closing question.
zz_save() {
    step "$1: ZZ, save Yes, terminate Yes"
    keys shift+z shift+z
    answer "File Has Changed" y
    answer "System Message" y
    expect_exit_ok
    same_bytes cmd.bak cmd.orig
}

# --- Run 1: line deletes, a named buffer, character and word deletes, D.
step "run 1: 3dd"
start_run
typ '3dd'
step 'run 1: "add (into buffer a)'
typ '"add'
step 'run 1: j, "ap (put buffer a below)'
typ 'j"ap'
step "run 1: x, 5x, dw"
typ 'x'
typ '5x'
typ 'dw'
step "run 1: k, w, D"
typ 'kwD'
zz_save "run 1"
lines_file want "echo nine" "foxtrot " "eight" "golf twelve" "hotel" "india thirteen" \
    "juliet fourteen" "kilo fifteen" "lima sixteen" "mike seventeen" "november" "oscar"
same_bytes cmd.txt want

# --- Run 2: yank and put through the clipboard, join, change word, replace, overtype.
step "run 2: yy, p"
start_run
typ 'yyp'
step "run 2: 2j, P"
typ '2jP'
step "run 2: J"
typ 'J'
step "run 2: cw + text + Escape"
typ 'cwDx'
keys Escape
step "run 2: 0, r"
typ '0rC'
step "run 2: R + text + Escape"
typ 'RHA'
keys Escape
zz_save "run 2"
lines_file want "alpha one two three" "alpha one two three" "bravo four five" \
    "alpha one two three" "CHArlie six Dx seven eight" "echo nine" "foxtrot ten eleven" \
    "golf twelve" "hotel" "india thirteen" "juliet fourteen" "kilo fifteen" "lima sixteen" \
    "mike seventeen" "november" "oscar"
same_bytes cmd.txt want

# --- Run 3: G, O, 1G, o (auto-indent off), :12 through the prompt, x, u (undo), u (redo).
step "run 3: G, O + text"
start_run
typ 'GObefore-end'
keys Escape
step "run 3: 1G, o + text"
typ '1Goafter-first'
keys Escape
step "run 3: :1 opens the go-to-line prompt, 2 and Return go to line 12"
typ ':1'
continue_prompt "User Dialog" 2
refocus
step "run 3: x"
typ 'x'
step "run 3: u undoes the x (File > Save shows it)"
typ 'u'
menu f s
lines_file undone "alpha one two three" "after-first" "bravo four five" "charlie six" \
    "delta seven eight" "echo nine" "foxtrot ten eleven" "golf twelve" "hotel" \
    "india thirteen" "juliet fourteen" "kilo fifteen" "lima sixteen" "mike seventeen" \
    "november" "oscar" "before-end"
wait_bytes cmd.txt undone
same_bytes cmd.bak cmd.orig
cp cmd.txt cmd.orig
step "run 3: a second u redoes it"
typ 'u'
zz_save "run 3"
lines_file want "alpha one two three" "after-first" "bravo four five" "charlie six" \
    "delta seven eight" "echo nine" "foxtrot ten eleven" "golf twelve" "hotel" \
    "india thirteen" "juliet fourteen" "ilo fifteen" "lima sixteen" "mike seventeen" \
    "november" "oscar" "before-end"
same_bytes cmd.txt want

# --- Run 4: paging and line numbers across chunk boundaries in a split file.
# 500 lines of 80 bytes: chunks end at bytes 14800 (after line 185) and 29600.
python3 - <<'EOF'
open("big.txt", "wb").write(b"".join(b"line %05d: " % i + b"x" * 66 + b"\r\n" for i in range(500)))
EOF
# A line number is found through the chunks' line counts, and a chunk stored back from the
# control counts the control's lines, its empty last line too; so the line number is gone to
# before any chunk is stored back.
step "run 4: :200 into chunk 1"
start_run big.txt
typ ':2'
continue_prompt "User Dialog" 00
refocus
typ 'i<200>'
keys Escape
step "run 4: 1G back into chunk 0"
typ '1Gi<1>'
keys Escape
step "run 4: Bottom of Chunk, Ctrl+F into chunk 1"
menu a b
keys ctrl+f
typ 'i<F>'
keys Escape
step "run 4: Ctrl+B from line 0 of chunk 1 into chunk 0"
keys ctrl+b
typ 'i<B>'
keys Escape
step "run 4: Top of Chunk (chunk 0 after Ctrl+B)"
menu a t
typ 'i<T>'
keys Escape
step "run 4: G into the last chunk"
typ 'Gi<G>'
keys Escape
zz_save "run 4"
py_bytes want "(lambda o: b'<T><1>' + o[:14800] + b'<B><F>' + o[14800:15920] + b'<200>' + o[15920:] + b'<G>')(open('big.txt','rb').read())"
same_bytes cmd.txt want

# --- Run 5: o, O and Return in INSERT mode with auto-indent on (set in the settings file).
printf '[Settings]\r\nPrompt=0\r\nAutoindent=1\r\nTab=8\r\nBackup_name=DOS\r\n' >"$INI"
printf 'top\r\n\tone tab\r\n    four spaces\r\nend\r\n' >indent.txt
step "run 5: j, o under a line indented by a tab"
start_run indent.txt
typ 'joA'
keys Escape
step "run 5: :4, O over a line indented by four spaces, Return in INSERT mode"
typ ':4'
continue_prompt "User Dialog" ""
refocus
typ 'OB'
keys Return
typ 'C'
keys Escape
step "run 5: ZZ, save Yes (Extra prompts off: no closing question)"
keys shift+z shift+z
answer "File Has Changed" y
expect_exit_ok
same_bytes cmd.bak cmd.orig
printf 'top\r\n\tone tab\r\n        A\r\n    B\r\n    C\r\n    four spaces\r\nend\r\n' >want
same_bytes cmd.txt want
echo "ok"
