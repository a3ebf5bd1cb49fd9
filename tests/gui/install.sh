#!/usr/bin/env bash
# The program as installed: an install under a prefix of its own, then moved elsewhere, and the
# Debian package's tree. Each answers --help and --version without a display, starts on a new
# account (an empty home) without a box, writes its settings file there, shows its help on F1 and
# finds its printer module (the print dialog opens).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
gui_init "$1"
BUILD="$(dirname "$OXE")"
[ -f "$BUILD/CMakeCache.txt" ] || fail "$OXE is not in a build directory"

# --help and --version of PROGRAM: standard output, status 0, no display needed.
check_answers() {
    local prog="$1" out status
    status=0
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" --help 2>&1)" || status=$?
    [ "$status" -eq 0 ] || fail "$prog --help ended with $status: $out"
    case "$out" in Usage:*) ;; *) fail "$prog --help printed: $out" ;; esac
    printf '%s\n' "$out" | grep -q -- "-i inifile" || fail "$prog --help names no -i: $out"
    status=0
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" --version 2>&1)" || status=$?
    [ "$status" -eq 0 ] || fail "$prog --version ended with $status: $out"
    case "$out" in "OXE Editor "[0-9]*) ;; *) fail "$prog --version printed: $out" ;; esac
}

# PROGRAM started as a new user would, with no -i and an empty home: no box, the default
# settings file written, F1 shows the help.
check_new_account() {
    local prog="$1" home="$WORK/home-$2"
    mkdir -p "$home"
    HOME="$home" XDG_CONFIG_HOME="" "$prog" >"$WORK/oxe.out" 2>&1 &
    OXE_PID=$!
    main_window "OXE Editor"
    sleep 0.5
    for t in "System Message" "Help" "OXE Message"; do expect_no_title "$t"; done
    [ -s "$home/.config/oxe/oxe.ini" ] || fail "no settings file was written in the new home"
    step "$2: F1"
    keys F1
    local end=$((SECONDS + 10)) found=""
    while [ -z "$found" ]; do
        found="$(xdotool search --onlyvisible --name '^OXE Editor Help' 2>/dev/null | head -n 1 || true)"
        [ -n "$found" ] && break
        expect_no_title "Help"
        [ "$SECONDS" -lt "$end" ] || fail "F1 showed no help window"
        sleep 0.1
    done
    step "$2: File > Print opens the print dialog"
    refocus
    menu f p
    expect_title "Print"
    expect_no_title "System Message"
    keys Escape
    wait_gone "Print" 5 || fail "the print dialog stayed open"
    oxe_kill
}

step "install under a prefix of its own"
cmake --install "$BUILD" --prefix "$WORK/prefix" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log"; fail "cmake --install failed"; }
for f in bin/oxe lib/oxe/oxe_printer.so share/oxe/oxe_h.hlp share/applications/oxe.desktop share/icons/hicolor/scalable/apps/oxe.svg \
    share/metainfo/org.oxe_editor.oxe.metainfo.xml share/man/man1/oxe.1.gz share/doc/oxe/copyright share/doc/oxe/changelog.gz; do
    [ -e "$WORK/prefix/$f" ] || fail "the install holds no $f"
done
step "the install moved elsewhere"
mv "$WORK/prefix" "$WORK/moved"
check_answers "$WORK/moved/bin/oxe"
check_new_account "$WORK/moved/bin/oxe" moved

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    step "the Debian package"
    (cd "$BUILD" && cpack -G DEB -B "$WORK/package" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; fail "cpack -G DEB failed"; }
    deb="$(ls "$WORK"/package/oxe_*.deb 2>/dev/null | head -n 1)"
    [ -n "$deb" ] || fail "cpack made no oxe_*.deb"
    depends="$(dpkg-deb -f "$deb" Depends)"
    printf '%s\n' "$depends" | grep -q 'libqt6widgets6' || fail "the package depends on: $depends"
    printf '%s\n' "$depends" | grep -q 'libqt6printsupport6' || fail "the package depends on: $depends"
    contents="$(dpkg-deb -c "$deb")"
    for f in ./usr/bin/oxe ./usr/lib/oxe/oxe_printer.so ./usr/share/oxe/oxe_h.hlp ./usr/share/applications/oxe.desktop \
        ./usr/share/metainfo/org.oxe_editor.oxe.metainfo.xml ./usr/share/man/man1/oxe.1.gz ./usr/share/doc/oxe/copyright \
        ./usr/share/doc/oxe/changelog.gz; do
        printf '%s\n' "$contents" | grep -q " $f\$" || fail "the package holds no $f"
    done
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --no-net "$WORK/moved/share/metainfo/org.oxe_editor.oxe.metainfo.xml" \
            >"$WORK/appstream.log" 2>&1 || { cat "$WORK/appstream.log"; fail "the metainfo file is not valid"; }
    fi
    step "the package's tree, unpacked"
    dpkg-deb -x "$deb" "$WORK/root"
    check_answers "$WORK/root/usr/bin/oxe"
    check_new_account "$WORK/root/usr/bin/oxe" package
fi
echo "ok"
