#!/usr/bin/env bash
# The accessibility bus for a real-window test, as an assistive technology sees it: a session
# bus of the test's own with the AT-SPI bus and registry on it, the editor made to talk to it
# (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), and a Python that has pyatspi. Source it after lib.sh:
#
#   atspi_session "$@"      first thing (before gui_init): runs the test again inside a session
#                           bus of its own, which ends with it (and the AT-SPI bus with it)
#   atspi_start             after gui_init: starts the AT-SPI bus and waits until it answers
#   atspi_python SCRIPT...  runs Python with pyatspi on SCRIPT and its arguments
#
# What these need comes from scripts/setup test (at-spi2-core, dbus, python3-pyatspi).

ATSPI_PY=""

atspi_session() {
    if [ -z "${OXE_ATSPI_SESSION:-}" ]; then
        command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed"; exit 1; }
        exec env OXE_ATSPI_SESSION=1 dbus-run-session -- bash "$0" "$@"
    fi
}

atspi_start() {
    local end
    for ATSPI_PY in /usr/bin/python3 python3; do
        "$ATSPI_PY" -c 'import pyatspi' 2>/dev/null && break
        ATSPI_PY=""
    done
    [ -n "$ATSPI_PY" ] || fail "no Python with pyatspi (scripts/setup test)"
    # Asking the session bus for the AT-SPI bus starts it; the first program that joins it
    # starts the registry.
    end=$((SECONDS + 10))
    until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || fail "the AT-SPI bus did not answer within 10 s (scripts/setup test)"
        sleep 0.05
    done
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

atspi_python() {
    "$ATSPI_PY" "$@"
}
