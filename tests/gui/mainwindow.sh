#!/usr/bin/env bash
# The main window in a real window: its title, paging through a file of several chunks, a
# resize that reaches the settings written at close, the close request of the window manager
# (answered Cancel, then No to terminating, then Yes) and Exit from the File menu.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"

# Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
close_request() {
    python3 - "$1" <<'EOF' || fail "could not send the close request"
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
ev = Event()
ev.xclient.type = 33  # ClientMessage
ev.xclient.window = int(sys.argv[1])
ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.xclient.format = 32
ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
ok = x.XSendEvent(d, int(sys.argv[1]), 0, 0, ctypes.byref(ev))
x.XFlush(d)
x.XCloseDisplay(d)
sys.exit(0 if ok else 1)
EOF
}

# Waits until the window has this size (xdotool's "Geometry: WxH").
wait_size() {
    local end=$((SECONDS + 10)) got=""
    while :; do
        got="$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/^ *Geometry: //p')"
        [ "$got" = "$2" ] && return 0
        [ "$SECONDS" -lt "$end" ] || fail "the window is $got, not $2"
        sleep 0.05
    done
}

ini_value() {  # section key
    python3 - "$INI" "$1" "$2" <<'EOF'
import sys
section = None
for line in open(sys.argv[1], encoding="latin-1").read().splitlines():
    line = line.strip()
    if line.startswith("["):
        section = line[1:-1]
    elif "=" in line and section == sys.argv[2]:
        k, v = line.split("=", 1)
        if k.strip() == sys.argv[3]:
            print(v.strip())
EOF
}

# 600 lines of 75 bytes, CR LF included: 45000 bytes, held as several chunks.
python3 - <<'EOF'
lines = [(b"line %04d " % i).ljust(73, b"x") + b"\r\n" for i in range(600)]
open("mainwin.orig", "wb").write(b"".join(lines))
EOF
[ "$(wc -c <mainwin.orig)" -eq 45000 ] || fail "the test file is not 45000 bytes"
cp mainwin.orig mainwin.txt

# --- Extra prompts off.
step "start on the file"
oxe_start mainwin.txt
main_window "mainwin.txt"
[ "$(xdotool getwindowname "$MAIN_WIN")" = "mainwin.txt" ] || fail "the title is not the file's name"

step "page forward three times, insert"
keys ctrl+f ctrl+f ctrl+f
typ "iX"
keys Escape

step "resize the window"
xdotool windowsize "$MAIN_WIN" 420 320
wait_size "$MAIN_WIN" 420x320
oxe_running || fail "the editor ended after the resize"

step "close request, answered Cancel"
close_request "$MAIN_WIN"
answer "File Has Changed" Escape
oxe_running || fail "the editor ended although closing was cancelled"
expect_title "*mainwin.txt"  # still unsaved
cmp -s mainwin.txt mainwin.orig || fail "Cancel wrote the file"
[ -z "$(ini_value Settings Tab)" ] || fail "Cancel wrote the settings"

step "File > Exit, answered Yes"
refocus
menu f x
answer "File Has Changed" y
expect_exit_ok

step "check the saved file"
[ "$(wc -c <mainwin.txt)" -eq 45001 ] || fail "the saved file is not 45001 bytes"
line="$(grep -n '^Xline' mainwin.txt | cut -d: -f1 || true)"
[ -n "$line" ] || fail "the inserted X is not at the start of a line"
[ "$line" -gt 4 ] || fail "paging forward left the caret on line $line"
python3 - "$line" <<'EOF' || fail "the saved file differs from the original beyond the inserted X"
import sys
n = int(sys.argv[1])
lines = open("mainwin.orig", "rb").read().split(b"\r\n")
lines[n - 1] = b"X" + lines[n - 1]
sys.exit(0 if open("mainwin.txt", "rb").read() == b"\r\n".join(lines) else 1)
EOF
w=$(( $(ini_value SizeAndShape Right) - $(ini_value SizeAndShape Left) ))
h=$(( $(ini_value SizeAndShape Bottom) - $(ini_value SizeAndShape Top) ))
[ "$w" -eq 420 ] && [ "$h" -eq 320 ] || fail "the settings hold a window of ${w}x$h, not 420x320"

# --- Extra prompts on: No to terminating starts an empty text, Yes ends the program.
step "start with extra prompts"
cp mainwin.txt saved
write_ini 1
oxe_start mainwin.txt
main_window "mainwin.txt"

step "close request, No to terminating"
close_request "$MAIN_WIN"
answer "System Message" n
oxe_running || fail "the editor ended although terminating was refused"
expect_title "[NoName]"

step "close request, Yes to terminating"
close_request "$WIN"
answer "System Message" y
expect_exit_ok
cmp -s mainwin.txt saved || fail "the file changed although nothing was saved"
[ -n "$(ini_value Settings Tab)" ] || fail "the settings were not written at close"
echo "ok"
