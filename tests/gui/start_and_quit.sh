#!/usr/bin/env bash
# Starts the editor on a small file in a real window, quits it with ZZ, and checks that it
# ended by itself, soon, with status 0, leaving the file as it was and writing its settings.
set -euo pipefail

oxe="${1:?usage: $0 path/to/oxe}"
[ -x "$oxe" ] || { echo "not an executable: $oxe"; exit 1; }

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Keep the run away from the user's own settings.
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

name="start_quit.txt"
printf 'first line\r\nsecond line\r\nthird line\r\n' >"$work/$name"
cp "$work/$name" "$work/original"
ini="$work/test.ini"
printf '[Settings]\r\nPrompt=0\r\nSave_settings=1\r\nBackup_name=DOS\r\n' >"$ini"

cd "$work"
"$oxe" -i "$ini" "$name" >"$work/oxe.out" 2>&1 &
pid=$!

# Wait for the main window.
if ! win="$(timeout 20 xdotool search --sync --onlyvisible --name "start_quit" 2>/dev/null | head -n 1)" \
        || [ -z "$win" ]; then
    echo "the editor's window did not appear"
    cat "$work/oxe.out"
    exit 1
fi

# The editor starts in COMMAND mode; ZZ closes it. Without a window manager, give the
# window the input focus ourselves, then type through the XTEST extension.
xdotool windowfocus --sync "$win"
sleep 0.5
xdotool key --delay 100 shift+z shift+z

# It must end by itself within a few seconds.
for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the editor did not end within 5 seconds after ZZ; its windows:"
    for w in $(xdotool search --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
        echo "    $(xdotool getwindowname "$w")"
    done
    cat "$work/oxe.out"
    exit 1
fi
status=0
wait "$pid" || status=$?
pid=""
if [ "$status" -ne 0 ]; then
    echo "the editor ended with status $status"
    cat "$work/oxe.out"
    exit 1
fi

cmp -s "$work/$name" "$work/original" || { echo "the file was changed"; exit 1; }
[ ! -e "$work/start_quit.bak" ] || { echo "a backup was made although nothing was saved"; exit 1; }
grep -q '^Tab=' "$ini" || { echo "the settings were not written at close"; cat "$ini"; exit 1; }
echo "ok"
