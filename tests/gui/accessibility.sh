#!/usr/bin/env bash
# The editor as a screen reader finds it through the accessibility bus (AT-SPI): the main window
# is a frame; the edit view a text object with the file's characters (LF line ends given as
# "\n"), whose caret offset follows the motions; the mode panel of the status row a status bar
# named "Command", then "Insert"; Help among the menus of the menu bar, its Contents item with
# the key binding F1; a typed character is told in a text-changed event at its place.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/lib_atspi.sh"
atspi_session "$@"
gui_init "$1"
atspi_start

# Three lines of 10, 11 and 7 characters and their LF ends: 31 characters.
printf 'alpha beta\ngamma delta\nepsilon\n' >three.txt
cp three.txt original

step "start on a three-line LF file"
oxe_start three.txt
main_window "three.txt"

cat >probe.py <<'EOF'
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

title = sys.argv[1]
context = GLib.MainContext.default()


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


def wait_for(what, test, seconds=10):
    """Polls test (handling the bus's events between polls) until it answers a true value."""
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            fail(what() if callable(what) else what)
        time.sleep(0.02)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "40", *names], check=True)


def children(o):
    return [o.getChildAtIndex(i) for i in range(o.childCount)]


def find(o, test):
    return pyatspi.findDescendant(o, test)


def fresh(o):
    o.clearCache()
    return o


def named_app():
    for a in children(pyatspi.Registry.getDesktop(0)):
        if a is not None and a.name == "oxe":
            return a
    return None


app = wait_for("the editor on the accessibility bus", named_app)
frame = wait_for("the main window among the application's children",
                 lambda: next((c for c in children(fresh(app)) if c is not None and c.name == title), None))
if frame.getRoleName() != "frame":
    fail(f"the main window is a {frame.getRoleName()!r}, not a frame")

text = wait_for("the text object", lambda: find(frame, lambda o: o.getRole() == pyatspi.ROLE_TEXT))
t = text.queryText()
want = "alpha beta\ngamma delta\nepsilon\n"
if t.characterCount != 31:
    fail(f"the text has {t.characterCount} characters, not 31")
if t.getText(0, -1) != want:
    fail(f"the text reads {t.getText(0, -1)!r}, not {want!r}")

panels = pyatspi.findAllDescendants(frame, lambda o: o.getRole() == pyatspi.ROLE_STATUS_BAR)
if not panels:
    fail("no status bar in the main window")
mode = panels[-1]
if mode.name != "Command":
    fail(f"the mode panel reads {mode.name!r}, not 'Command'")

bar = find(frame, lambda o: o.getRole() == pyatspi.ROLE_MENU_BAR)
if bar is None:
    fail("no menu bar")
menus = [c.name for c in children(bar) if c is not None and c.getRole() == pyatspi.ROLE_MENU_ITEM]
if menus != ["File", "Edit", "Action", "Options", "Help"]:
    fail(f"the menu bar holds {menus}")
help_item = next(c for c in children(bar) if c is not None and c.name == "Help")
if not any(c is not None and c.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU) for c in children(help_item)):
    fail("the Help item holds no menu")
button = next((c for c in children(bar) if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON), None)
if button is None or button.name != "System menu":
    fail("the system-menu button is not named in the menu bar")

# Help's first item, once its menu is open, gives F1 as its key binding.
keys("alt+h")
help_menu = help_item.getChildAtIndex(0)
contents = wait_for("the Help menu's items", lambda: next(
    (c for c in children(fresh(help_menu)) if c is not None and c.name == "Contents..."), None))
if contents.queryAction().getKeyBinding(0) != "F1":
    fail(f"Contents... gives the key binding {contents.queryAction().getKeyBinding(0)!r}, not 'F1'")
keys("Escape", "Escape")
wait_for("the Help menu closed", lambda: not fresh(help_menu).getState().contains(pyatspi.STATE_SHOWING))

# The caret through j j $: the starts of the second and the third line, then the third line's end.
for key, offset in (("j", 11), ("j", 23), ("dollar", 30)):
    keys(key)
    wait_for(lambda: f"the caret offset {offset} after {key} (it is {t.caretOffset})",
             lambda: t.caretOffset == offset)

inserted = []
pyatspi.Registry.registerEventListener(
    lambda e: inserted.append((e.detail1, e.detail2, e.any_data)), "object:text-changed:insert")
keys("i")
wait_for(lambda: f"the mode panel reads 'Insert' (it reads {mode.name!r})", lambda: fresh(mode).name == "Insert")
keys("X")
wait_for(lambda: f"a text-changed event for X at 30 (events: {inserted})", lambda: (30, 1, "X") in inserted)
if t.getText(0, -1) != "alpha beta\ngamma delta\nepsilonX\n":
    fail(f"after X the text reads {t.getText(0, -1)!r}")
keys("Escape")
wait_for("the mode panel reads 'Command' again", lambda: fresh(mode).name == "Command")
print("probe ok")
EOF

step "walk the tree and type"
atspi_python probe.py "three.txt" || fail "the probe failed"

step "quit without saving"
keys shift+z shift+z
answer "File Has Changed" n
expect_exit_ok
same_bytes three.txt original
echo "ok"
