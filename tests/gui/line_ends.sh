#!/usr/bin/env bash
# Line ends in a real window: an LF shell script opens without a question, is edited and saved,
# and is still LF and still runs; a CR LF file stays CR LF; with Line_ends=DOS the LF script
# gives the conversion question and is saved with CR LF.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# --- An LF script, the default setting.
step "LF script: start"
printf '#!/bin/sh\necho first\n' >run.sh
chmod 755 run.sh
cp run.sh run.orig
oxe_start run.sh
main_window "run.sh"
step "LF script: no question"
sleep 1
expect_no_title "System Message"
step "LF script: j, o, a new line"
typ 'jo'
typ 'echo added'
keys Escape
step "LF script: ZZ"
quit_saving 0
printf '#!/bin/sh\necho first\necho added\n' >want
same_bytes run.sh want
same_bytes run.bak run.orig
step "LF script: it runs"
[ "$(./run.sh)" = "$(printf 'first\nadded')" ] || fail "the saved script did not run as written: $(./run.sh 2>&1)"

# --- A CR LF file stays CR LF.
step "CR LF file: start"
printf 'one\r\ntwo\r\n' >dos.txt
oxe_start dos.txt
main_window "dos.txt"
sleep 0.5
expect_no_title "System Message"
step "CR LF file: o, a new line"
typ 'o'
typ 'added'
keys Escape
step "CR LF file: ZZ"
quit_saving 0
printf 'one\r\nadded\r\ntwo\r\n' >want
same_bytes dos.txt want

# --- Line_ends=DOS: the classic question, and CR LF on save.
step "DOS: start"
printf '[Settings]\r\nPrompt=0\r\nLine_ends=DOS\r\nBackup_name=DOS\r\n' >"$INI"
cp run.orig run.sh
oxe_start run.sh
step "DOS: the conversion question, Yes"
answer "System Message" y
main_window "*run.sh"  # the converted text is not saved yet
step "DOS: j, o, a new line"
typ 'jo'
typ 'echo added'
keys Escape
step "DOS: ZZ"
quit_saving 0
printf '#!/bin/sh\r\necho first\r\necho added\r\n' >want
same_bytes run.sh want
grep -q '^Line_ends=DOS' "$INI" || fail "Line_ends was not written back: $(cat "$INI")"
echo "ok"
