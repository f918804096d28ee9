#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb picks a free display number itself (-displayfd, so tests started
# side by side never share one), DISPLAY names it for the command, and the server is stopped by its pid when the
# command ends, fails or this script is asked to end (TERM, INT, HUP). The exit status is the command's.
# Usage: run-xvfb.sh [Xvfb options...] -- <command> [args...]
# No authorization file: the server takes local connections, and XAUTHORITY points at a file that does not exist so
# that no client reads the user's own.
set -u
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
done
if [ $# -lt 2 ]; then
    echo "usage: $0 [Xvfb options...] -- <command> [args...]" >&2
    exit 2
fi
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-xvfb-XXXXXX") || exit 1
xvfb_pid=
child=
stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
    rm -rf "$work"
}
on_signal() { # <number>: the command is ended (TERM: as a background job it ignores INT), then the server
    trap - TERM INT HUP
    if [ -n "$child" ]; then
        kill -TERM "$child" 2>/dev/null
        wait "$child" 2>/dev/null
    fi
    stop_xvfb
    exit $((128 + $1))
}
trap 'on_signal 15' TERM
trap 'on_signal 2' INT
trap 'on_signal 1' HUP
trap stop_xvfb EXIT

mkfifo "$work/display" || exit 1
Xvfb "${options[@]}" -nolisten tcp -displayfd 3 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Xvfb writes the number once it takes connections; end of file if it could not start.
display=
read -r -t 30 display <"$work/display"
if [ -z "$display" ]; then
    echo "run-xvfb.sh: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"
echo "run-xvfb.sh: Xvfb $xvfb_pid on $DISPLAY" >&2
export XAUTHORITY="$work/no-authority"
# In the background so that a signal is handled at once; the standard input stays the command's.
"$@" <&0 &
child=$!
wait "$child"
status=$?
child=
exit "$status"
