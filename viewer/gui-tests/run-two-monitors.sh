#!/bin/sh
# Runs a test program on a real X server of its own with two monitors: Xorg with the dummy driver on a free display
# (-displayfd), both outputs given a 1024 x 768 mode and laid side by side with xrandr, and openbox as the window
# manager. Usage: run-two-monitors.sh <xorg.conf> <program> [args...]
# The servers go by their pids when the program ends, fails or this script is asked to end (TERM, INT, HUP); the
# exit status is the program's.
set -eu
conf=$1
shift
work=$(mktemp -d)
xorg_pid=
wm_pid=
program_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xorg_pid" ] && kill "$xorg_pid" 2>/dev/null || true
    [ -n "$xorg_pid" ] && wait "$xorg_pid" 2>/dev/null || true
    rm -rf "$work"
}
on_signal() { # <number>: the program is ended (TERM: as a background job it ignores INT), then the servers
    trap - INT TERM HUP
    if [ -n "$program_pid" ]; then
        kill -TERM "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    exit $((128 + $1))
}
trap cleanup EXIT
trap 'on_signal 2' INT
trap 'on_signal 15' TERM
trap 'on_signal 1' HUP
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
# No authorization file: the server takes local connections, and no client reads the user's own.
XAUTHORITY=$work/no-authority
export DISPLAY XAUTHORITY
xrandr --output DUMMY0 --mode 1024x768 --pos 0x0 --primary
xrandr --addmode DUMMY1 1024x768
xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0
# A query that polls the outputs again: the dummy driver reports the second one connected only once it drives a
# mode, and GDK reads the connection state the server last polled.
xrandr >/dev/null
openbox >/dev/null 2>&1 &
wm_pid=$!
# In the background so that a signal is handled at once; an asynchronous command's standard input would be
# /dev/null, so it gets this script's through another descriptor.
exec 4<&0
"$@" <&4 4<&- &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=
exit "$status"
