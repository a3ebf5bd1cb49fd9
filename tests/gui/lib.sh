#!/usr/bin/env bash
# Shared helpers of the real-window tests. A test sources this file and calls gui_init "$1".
#
#   gui_init OXE               work directory, private HOME, settings and journals, clean-up trap
#   write_ini [PROMPT]         the ini file the editor is started with (Prompt=0 unless given)
#   record_backup FILE ORIG    FILE is an earlier backup of ORIG that the editor made
#   oxe_start ARGS...          start the editor in the background (-i ini first)
#   wait_title TITLE [SECS]    wait for a visible window with exactly this title, its id in WIN
#   wait_gone TITLE [SECS]     wait until no visible window has this title
#   main_window TITLE          wait for the main window, give it the focus, set MAIN_WIN
#   answer TITLE KEY...        wait for a box or dialog, focus it, press the keys, wait for it to go
#   keys KEY... / typ TEXT     keystrokes to the focused window
#   insert TEXT                TEXT typed in INSERT mode at the caret, then back to COMMAND mode
#   menu POPUP ITEM            Alt+POPUP, then the item's mnemonic
#   answer_prompt TITLE TEXT   replace the text of a one-line prompt, then Return
#   continue_prompt TITLE TEXT type after the prompt's text, then Return
#   wait_exit [SECS]           wait for the editor to end; its status in OXE_STATUS
#   same_bytes FILE EXPECTED   byte-for-byte comparison with a readable report
#   wait_bytes FILE EXPECTED   the same once FILE holds the bytes, or after a timeout
#   step TEXT / fail TEXT      name the current step; report a failure and stop
#
# Run on its own (as the test runner does with every *.sh here), it checks these helpers on a
# short edit of a small file.

set -euo pipefail

OXE=""
WORK=""
INI=""
OXE_PID=""
OXE_STATUS=""
MAIN_WIN=""
WIN=""
CUR_STEP="start"
KEY_DELAY="${KEY_DELAY:-40}"

gui_init() {
    OXE="${1:?usage: $0 path/to/oxe}"
    [ -x "$OXE" ] || { echo "not an executable: $OXE"; exit 1; }
    case "$OXE" in /*) ;; *) OXE="$PWD/$OXE" ;; esac
    [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run this under xvfb-run"; exit 1; }
    command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 1; }
    WORK="$(mktemp -d)"
    trap gui_cleanup EXIT
    export HOME="$WORK/home"
    export XDG_CONFIG_HOME="$WORK/config"
    export XDG_STATE_HOME="$WORK/state"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME"
    INI="$WORK/oxe.ini"
    write_ini 0
    cd "$WORK"
}

gui_cleanup() {
    local rc=$?
    oxe_kill
    [ -z "$WORK" ] || rm -rf "$WORK"
    exit "$rc"
}

# Ends the editor if it still runs.
oxe_kill() {
    if [ -n "$OXE_PID" ] && kill -0 "$OXE_PID" 2>/dev/null; then
        kill "$OXE_PID" 2>/dev/null || true
        for _ in $(seq 1 20); do
            kill -0 "$OXE_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$OXE_PID" 2>/dev/null || true
        wait "$OXE_PID" 2>/dev/null || true
    fi
    OXE_PID=""
}

write_ini() {
    # Backup_name=DOS: the tests name the classic NAME.bak backups.
    printf '[Settings]\r\nPrompt=%s\r\nBackup_name=DOS\r\n' "${1:-0}" >"$INI"
}

# An earlier backup of the file ORIGINAL that the editor made: FILE goes into its record of backups.
record_backup() {
    local full of mtime
    full="$(cd "$(dirname "$1")" && pwd -P)/$(basename "$1")"
    of="$(cd "$(dirname "$2")" && pwd -P)/$(basename "$2")"
    mtime="$(stat -c '%.9Y' "$1" | tr -d .)"
    mkdir -p "$XDG_STATE_HOME/oxe"
    printf '%s %s %s %s\t%s\t%s\n' "$(stat -c %d "$1")" "$(stat -c %i "$1")" "$(stat -c %s "$1")" "$mtime" \
        "$full" "$of" >>"$XDG_STATE_HOME/oxe/backups"
}

# Titles of boxes that report a failure; none of them should show while a test types on.
FAILURE_TITLES=("Message Dispatched" "Warning" "WARNING" "System Error" "SYSTEM ERROR" "Internal Error")

# Starts the step TEXT, after checking that the step before it left no failure box open.
step() {
    local t
    if oxe_running; then
        for t in "${FAILURE_TITLES[@]}"; do
            if xdotool search --onlyvisible --name "$(title_re "$t")" >/dev/null 2>&1; then
                fail "a box titled \"$t\" is showing"
            fi
        done
    fi
    CUR_STEP="$*"
}

# Visible top-level windows and their titles, one a line.
list_windows() {
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        printf '    %s "%s"\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null || true)"
    done
}

fail() {
    local shot
    shot="${TMPDIR:-/tmp}/oxe-gui-$(basename "$0" .sh)-$$.png"
    echo "FAIL [$CUR_STEP]: $*"
    echo "  visible windows:"
    list_windows
    if command -v import >/dev/null && import -window root "$shot" 2>/dev/null; then
        echo "  screenshot: $shot"
    fi
    if [ -n "$WORK" ] && [ -s "$WORK/oxe.out" ]; then
        echo "  editor output:"
        sed 's/^/    /' "$WORK/oxe.out" | tail -n 30
    fi
    exit 1
}

# An anchored regular expression that matches TEXT literally.
title_re() {
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|\\/]/\\&/g')"
}

oxe_start() {
    [ -z "$OXE_PID" ] || fail "the editor is already running"
    "$OXE" -i "$INI" "$@" >"$WORK/oxe.out" 2>&1 &
    OXE_PID=$!
    MAIN_WIN=""
}

oxe_running() {
    [ -n "$OXE_PID" ] && kill -0 "$OXE_PID" 2>/dev/null
}

# Sets WIN to the id of a visible window titled TITLE; returns 1 after SECS seconds (default 10).
wait_title() {
    local re ids end
    re="$(title_re "$1")"
    end=$((SECONDS + ${2:-10}))
    WIN=""
    while :; do
        ids="$(xdotool search --onlyvisible --name "$re" 2>/dev/null || true)"
        if [ -n "$ids" ]; then
            WIN="$(printf '%s\n' "$ids" | tail -n 1)"
            return 0
        fi
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

wait_gone() {
    local re end
    re="$(title_re "$1")"
    end=$((SECONDS + ${2:-10}))
    while xdotool search --onlyvisible --name "$re" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# Fails unless a window titled TITLE shows within SECS seconds; its id in WIN.
expect_title() {
    wait_title "$1" "${2:-10}" || fail "no window titled \"$1\" within ${2:-10} s"
}

# Fails if a window titled TITLE is visible.
expect_no_title() {
    if xdotool search --onlyvisible --name "$(title_re "$1")" >/dev/null 2>&1; then
        fail "a window titled \"$1\" is showing"
    fi
}

focus() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.2
}

main_window() {
    expect_title "$1" "${2:-20}"
    MAIN_WIN="$WIN"
    focus "$MAIN_WIN"
}

# Gives the main window the input focus again (after a dialog closed).
refocus() {
    [ -n "$MAIN_WIN" ] || fail "no main window to focus"
    focus "$MAIN_WIN"
}

keys() {
    xdotool key --delay "$KEY_DELAY" "$@"
}

insert() {
    typ "i$1"
    keys Escape
}

typ() {
    xdotool type --delay "$KEY_DELAY" -- "$1"
}

# Waits for the window TITLE, focuses it, presses KEYs in it and waits for it to close.
answer() {
    local title="$1"
    shift
    expect_title "$title"
    focus "$WIN"
    keys "$@"
    wait_gone "$title" 5 || fail "the window \"$title\" stayed open after: $*"
}

# A dialog with one line of input: replace its text with TEXT and press Return.
answer_prompt() {
    local title="$1" text="$2"
    expect_title "$title"
    focus "$WIN"
    keys ctrl+a
    [ -z "$text" ] || typ "$text"
    keys Return
    wait_gone "$title" 5 || fail "the prompt \"$title\" stayed open after \"$text\" and Return"
}

# The same, typing TEXT after the text the prompt was opened with.
continue_prompt() {
    local title="$1" text="$2"
    expect_title "$title"
    focus "$WIN"
    [ -z "$text" ] || typ "$text"
    keys Return
    wait_gone "$title" 5 || fail "the prompt \"$title\" stayed open after \"$text\" and Return"
}

# Visible windows of the editor's process (menus included: they have no WM_NAME of their own).
visible_ids() {
    xdotool search --onlyvisible --class "^$(basename "$OXE")\$" 2>/dev/null | sort || true
}

# Opens menu POPUP (its mnemonic letter) and chooses ITEM (its mnemonic letter).
menu() {
    local before now popup="" end
    before="$(visible_ids)"
    keys "alt+$1"
    end=$((SECONDS + 5))
    while [ -z "$popup" ]; do
        now="$(visible_ids)"
        popup="$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$now") | head -n 1)"
        [ -n "$popup" ] && break
        [ "$SECONDS" -lt "$end" ] || fail "Alt+$1 opened no menu"
        sleep 0.05
    done
    sleep 0.1
    keys "$2"
    end=$((SECONDS + 5))
    while visible_ids | grep -qx "$popup"; do
        [ "$SECONDS" -lt "$end" ] || fail "the menu stayed open after Alt+$1, $2"
        sleep 0.05
    done
}

# Waits for the editor to end within SECS seconds (default 10); status in OXE_STATUS.
wait_exit() {
    local end=$((SECONDS + ${1:-10}))
    while oxe_running; do
        [ "$SECONDS" -lt "$end" ] || fail "the editor did not end within ${1:-10} s"
        sleep 0.05
    done
    OXE_STATUS=0
    wait "$OXE_PID" || OXE_STATUS=$?
    OXE_PID=""
}

expect_exit_ok() {
    wait_exit "${1:-10}"
    [ "$OXE_STATUS" -eq 0 ] || fail "the editor ended with status $OXE_STATUS"
}

# ZZ on a changed text: save Yes, then the closing question when Extra prompts is on.
quit_saving() {
    keys shift+z shift+z
    answer "File Has Changed" y
    if [ "${1:-0}" = 1 ]; then
        answer "System Message" y
    fi
    expect_exit_ok
}

# Compares FILE with the bytes in EXPECTED; on a difference tells where and how.
same_bytes() {
    local file="$1" expected="$2" report
    [ -e "$file" ] || fail "$file was not written"
    cmp -s "$file" "$expected" && return 0
    report="$(python3 - "$file" "$expected" <<'EOF'
import sys
got = open(sys.argv[1], 'rb').read()
want = open(sys.argv[2], 'rb').read()
i = 0
while i < min(len(got), len(want)) and got[i] == want[i]:
    i += 1
a = max(0, i - 30)
print(f"{sys.argv[1]}: {len(got)} bytes, expected {len(want)}; first difference at byte {i}")
print(f"  got      ...{got[a:i + 40]!r}")
print(f"  expected ...{want[a:i + 40]!r}")
EOF
)"
    fail "$report"
}

# Waits up to SECS seconds (default 10) for FILE to hold the bytes of EXPECTED, then compares.
wait_bytes() {
    local end=$((SECONDS + ${3:-10}))
    while ! cmp -s "$1" "$2" 2>/dev/null; do
        [ "$SECONDS" -lt "$end" ] || break
        sleep 0.1
    done
    same_bytes "$1" "$2"
}

# Writes the bytes of a Python expression (with b'' literals) to FILE.
py_bytes() {
    python3 -c 'import sys; open(sys.argv[1], "wb").write(eval(sys.argv[2]))' "$1" "$2"
}

# Run on its own: a short edit of a small file, saved on ZZ.
lib_self_test() {
    gui_init "$1"
    step "start"
    printf 'one\r\ntwo\r\n' >lib.txt
    cp lib.txt old
    oxe_start lib.txt
    main_window "lib.txt"
    [ "$(xdotool getwindowname "$MAIN_WIN")" = "lib.txt" ] || fail "wrong title"
    step "insert"
    typ 'iX'
    keys Escape
    step "ZZ"
    quit_saving 0
    py_bytes want "b'Xone\r\ntwo\r\n'"
    same_bytes lib.txt want
    same_bytes lib.bak old
    echo "ok"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    lib_self_test "$@"
fi
