#!/bin/sh
# Runs a test program on a real X server of its own with two monitors: Xorg with the dummy driver on a free display
# (-displayfd), both outputs given a 1024 x 768 mode and laid side by side with xrandr, and openbox as the window
# manager. Usage: run-two-monitors.sh <xorg.conf> <program> [args...]
set -eu
conf=$1
shift
work=$(mktemp -d)
xorg_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xorg_pid" ] && kill "$xorg_pid" 2>/dev/null || true
    [ -n "$xorg_pid" ] && wait "$xorg_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
mkfifo "$work/display"
Xorg -noreset -nolisten tcp -config "$conf" -logfile "$work/xorg.log" -displayfd 3 3>"$work/display" \
    </dev/null >"$work/xorg.out" 2>&1 &
xorg_pid=$!
# -displayfd writes the display number once the server accepts connections (at most 20 s).
display=$(timeout 20 head -n1 "$work/display" || true)
if [ -z "$display" ]; then
    echo "Xorg did not start" >&2
    cat "$work/xorg.out" "$work/xorg.log" >&2 || true
    exit 1
fi
DISPLAY=:$display
export DISPLAY
xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --primary
xrandr --addmode DUMMY1 1024x768
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0
# A query that polls the outputs again: the dummy driver reports the second one connected only once it drives a
# mode, and GDK reads the connection state the server last polled.
xrandr >/dev/null
openbox >/dev/null 2>&1 &
wm_pid=$!
"$@"
