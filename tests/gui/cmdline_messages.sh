#!/usr/bin/env bash
# Command-line problems: each is reported in a box titled "OXE Message", and its text on stderr,
# and start-up goes on once it is answered; without a display the program says so in one line
# (after the command-line problem, if any) and ends.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

printf 'alpha\r\n' >a.txt
printf 'beta\r\n' >b.txt
cp a.txt a.orig
cp b.txt b.orig

# Starts the editor with ARGS, answers the box with OK, expects the main window TITLE,
# then quits with ZZ (nothing changed, so no question) and expects a clean exit.
box_then_window() {
    local title="$1"
    shift
    step "oxe $*: the box"
    oxe_start "$@"
    answer "OXE Message" Return
    step "oxe $*: the main window after the box"
    main_window "$title"
    expect_no_title "OXE Message"
    step "oxe $*: ZZ"
    keys shift+z shift+z
    expect_exit_ok
    step "oxe $*: the box's text on stderr"
    grep -qxF "oxe: $BOX_TEXT" "$WORK/oxe.out" || { sed 's/^/    /' "$WORK/oxe.out"; fail "stderr lacks: oxe: $BOX_TEXT"; }
}

# An unrecognized option before two names: the first file is opened, the second skipped.
BOX_TEXT="Unrecognized option found: -i $INI -z a.txt b.txt"
box_then_window "a.txt" -z a.txt b.txt
# A lone dash: nothing is opened.
BOX_TEXT="Problem parsing cmd line: -i $INI -"
box_then_window "OXE Editor" -
# Two file names: the first is opened.
BOX_TEXT="Problem parsing cmd line: -i $INI a.txt b.txt"
box_then_window "a.txt" a.txt b.txt

step "no files changed"
same_bytes a.txt a.orig
same_bytes b.txt b.orig
for f in a.bak b.bak; do
    [ ! -e "$f" ] || fail "$f was made although nothing was saved"
done

# A line that only names a file gives no box at all.
step "oxe a.txt: no box"
oxe_start a.txt
main_window "a.txt"
sleep 0.5
expect_no_title "OXE Message"
keys shift+z shift+z
expect_exit_ok

# No display: one line on stderr that names xvfb-run, a failure status, no crash.
step "no display"
status=0
(ulimit -c unlimited 2>/dev/null || true
 DISPLAY='' WAYLAND_DISPLAY='' QT_QPA_PLATFORM='' timeout 20 "$OXE" -i "$INI" a.txt \
     >nodisp.out 2>nodisp.err) || status=$?
[ "$status" -ne 0 ] || fail "the editor ended with status 0 without a display"
[ "$status" -ne 124 ] || fail "the editor was still running after 20 s without a display"
[ "$status" -lt 128 ] || fail "the editor was ended by signal $((status - 128)) without a display"
lines="$(wc -l <nodisp.err)"
[ "$lines" -eq 1 ] || { sed 's/^/    /' nodisp.err; fail "stderr holds $lines lines, expected 1"; }
grep -q 'xvfb-run' nodisp.err || { cat nodisp.err; fail "the message does not mention xvfb-run"; }
[ ! -s nodisp.out ] || { cat nodisp.out; fail "output on stdout without a display"; }
if ls core core.* >/dev/null 2>&1; then fail "a core file was written"; fi

# No display and an unknown option: the option is named first, then the missing display.
step "no display, oxe --bogus"
status=0
DISPLAY='' WAYLAND_DISPLAY='' QT_QPA_PLATFORM='' timeout 20 "$OXE" -i "$INI" --bogus \
    >nodisp.out 2>nodisp.err || status=$?
[ "$status" -eq 1 ] || fail "the editor ended with status $status without a display"
lines="$(wc -l <nodisp.err)"
[ "$lines" -eq 2 ] || { sed 's/^/    /' nodisp.err; fail "stderr holds $lines lines, expected 2"; }
[ "$(sed -n 1p nodisp.err)" = "oxe: Unrecognized option found: -i $INI --bogus" ] ||
    { sed 's/^/    /' nodisp.err; fail "the first line does not name the option"; }
sed -n 2p nodisp.err | grep -q 'no display can be reached' ||
    { sed 's/^/    /' nodisp.err; fail "the second line does not say there is no display"; }
[ ! -s nodisp.out ] || { cat nodisp.out; fail "output on stdout without a display"; }
echo "ok"
