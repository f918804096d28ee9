#!/usr/bin/env bash
# The installed program: cmake --install into a temporary prefix, its desktop entry checked and registered as the
# handler of quorvel: URLs with every XDG folder inside that prefix, then the program started under a virtual X
# display and a session bus of its own with "-log debug": it installs the update the simulator offers, restarts
# into it, and the installed program takes the launch URL the desktop hands over. Usage: installed-program-test.sh
# <build folder>. Every step is bounded; nothing is written outside the temporary folder.
set -uo pipefail
build=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-installed-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
passed=0
check() { # <name> <command...>: one case, its outcome on one line
    local name=$1
    shift
    if "$@"; then
        echo "PASS: $name"
        passed=$((passed + 1))
    else
        echo "FAIL: $name"
        failures=$((failures + 1))
    fi
}

prefix="$tmp/prefix"
export HOME="$tmp/home"
export XDG_DATA_HOME="$tmp/data"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_CACHE_HOME="$tmp/cache"
export QUORVEL_HOME="$tmp/quorvel-home"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# The sanitizers' reports go to files: the program carries its standard error into its log.
export ASAN_OPTIONS="detect_leaks=0:log_path=$tmp/asan"
export UBSAN_OPTIONS="print_stacktrace=1:log_path=$tmp/ubsan"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GTK_A11Y=none

timeout 120 cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1
check "cmake --install into the temporary prefix" test $? -eq 0
entry="$prefix/share/applications/com.quorvel.client.desktop"
check "the program, its link, its resources, the icon and the entry are installed" test -x "$prefix/lib/quorvel-client/bin/quorvel-client" -a -L "$prefix/bin/quorvel-client" -a -f "$prefix/lib/quorvel-client/bin/resources/en.lproj/LocalizableLabels.json" -a -f "$prefix/share/icons/hicolor/scalable/apps/com.quorvel.client.svg" -a -f "$entry"
check "desktop-file-validate passes" desktop-file-validate "$entry"
check "the entry runs quorvel-client with the URL" grep -qx 'Exec=quorvel-client %u' "$entry"
check "update-desktop-database indexed the scheme" grep -q 'x-scheme-handler/quorvel=com.quorvel.client.desktop' "$prefix/share/applications/mimeinfo.cache"
check "xdg-mime recorded the default handler in the temporary config" grep -q 'x-scheme-handler/quorvel=com.quorvel.client.desktop' "$XDG_CONFIG_HOME/mimeapps.list"
# GLib passes over an entry whose program is not on PATH: the desktop starts it from there.
export PATH="$prefix/bin:$PATH"
mime=$(timeout 30 gio mime x-scheme-handler/quorvel 2>&1)
check "gio mime names the entry as the default" grep -q 'Default application for “x-scheme-handler/quorvel”: com.quorvel.client.desktop' <<<"$mime"

# The service simulator, on a profile that trusts its CA and knows its hosts; it ends when its standard input
# closes, that is with this script.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
coproc SIM { exec /usr/bin/python3 "$root/tools/sim/sim.py"; }
ready=
read -r -t 30 -u "${SIM[0]}" ready
check "the simulator got ready" test -n "$ready"
start_url=$(/usr/bin/python3 "$root/scripts/sim-profile.py" "$ready" "$QUORVEL_HOME" --accept-agreement)
check "the profile for the simulator is written" test -n "$start_url"

# The update the simulator's feed offers: its program notes that it was started (its pid and arguments) and runs
# the program this test installed, kept aside with its resources (the update replaces the installation).
mkdir -p "$tmp/before/bin"
ln "$prefix/lib/quorvel-client/bin/quorvel-client" "$tmp/before/bin/quorvel-client"
cp -r "$prefix/lib/quorvel-client/bin/resources" "$tmp/before/bin/"
# A control request to the simulator: control.py <ready line> <route> <JSON>.
cat >"$tmp/control.py" <<'CONTROL'
import json, ssl, sys, urllib.request
ready, route, body = json.loads(sys.argv[1]), sys.argv[2], sys.argv[3].encode()
context = ssl.create_default_context(cafile=ready["caFile"])
request = urllib.request.Request(ready["control"] + route, data=body, method="POST")
print(urllib.request.urlopen(request, context=context, timeout=10).read().decode())
CONTROL
sim_control() { /usr/bin/python3 "$tmp/control.py" "$ready" "$1" "$2"; }
update_program="#!/bin/sh
echo \"\$\$ \$*\" >> \"$tmp/restarted\"
exec \"$tmp/before/bin/quorvel-client\" \"\$@\"
"
published=$(sim_control update "$(/usr/bin/python3 -c 'import json, sys; print(json.dumps({"version": "999.0.0", "files": {"bin/quorvel-client": sys.argv[1]}}))' "$update_program")")
check "the simulator offers version 999.0.0" grep -q '"ok": true' <<<"$published"

# Started as the desktop starts it, from PATH; a launch URL of the simulator's portal opened through the desktop
# entry reaches it and the portal page loads; the second start that carried it ends; the first is then asked to end
# with SIGTERM, as a desktop's session ends it.
log="$QUORVEL_HOME/logs/client/quorvel-client-manager.log"
launch="quorvel:$(printf '%s' "$start_url" | base64 -w0)"
cat >"$tmp/session.sh" <<'SESSION'
#!/usr/bin/env bash
# <log> <launch URL> <folder> <simulator's ready line>: waits (bounded) for lines in the log while the program runs.
# Only the processes it started are waited for, by their pids: the second start's from the session bus, whose every
# peer is this test's, and the restarted program's from the line its start wrote.
log=$1
launch=$2
folder=$3
ready=$4
# Its steps go to a file of their own: dbus-daemon writes its messages to the same output in pieces, and a step's line
# could land in the middle of one.
exec {steps}>"$folder/steps"
step() { echo "$1" >&"$steps"; }
quorvel-client -log debug {steps}>&- &
first=$!
wait_for() { # <pattern> [count]: the log holds the line (that many times) while the program runs
    for _ in $(seq 1 600); do
        local seen
        # Each program's start sets the log of the one before aside beside it.
        seen=$(cat "$(dirname "$log")"/*.log 2>/dev/null | grep -c "$1")
        [ "${seen:-0}" -ge "${2:-1}" ] && return 0
        kill -0 "$first" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
running() { # <pid>: neither gone nor a zombie nobody reaped yet
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}
answer() { # The program's question (its window named after the program) answered with Return: its first button.
    local window
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n1)
    [ -n "$window" ] || return 1
    xdotool windowfocus --sync "$window" && xdotool key Return
}
wait_for 'Current view controller set to StartAppUrlViewController' && step "main window shown"
# The update check at the start finds the simulator's version: Install, then Restart once it is in place.
wait_for 'Update available: 999.0.0' && step "update found"
answer && step "install answered"
wait_for 'Update cycle finished successfully.' && step "update installed"
# The restarted program finds nothing more to install.
/usr/bin/python3 "$folder/control.py" "$ready" update '{}' >/dev/null
answer && step "restart answered"
for _ in $(seq 1 300); do
    running "$first" || break
    sleep 0.1
done
running "$first" || step "the first start ended for the restart"
restarted=
for _ in $(seq 1 300); do
    restarted=$(cut -d' ' -f1 "$folder/restarted" 2>/dev/null | head -n1)
    [ -n "$restarted" ] && break
    sleep 0.1
done
[ -n "$restarted" ] && running "$restarted" && step "the installed program runs"
first=$restarted
wait_for 'Current view controller set to StartAppUrlViewController' 2 && step "restarted main window shown"
# GIO names every program it starts for a desktop entry in the signal "Launched" on the session bus.
dbus-monitor --session "type='signal',interface='org.gtk.gio.DesktopAppInfo',member='Launched'" \
    >"$folder/launched" 2>/dev/null &
monitor=$!
for _ in $(seq 1 100); do
    grep -q 'member=NameLost' "$folder/launched" && break # it has become a monitor
    sleep 0.1
done
# As a desktop opens a quorvel: link: through the entry, which starts a second quorvel-client.
timeout 30 gio open "$launch"
step "gio open ended with $?"
second=
for _ in $(seq 1 100); do
    second=$(sed -n 's/^ *int64 \([0-9][0-9]*\)$/\1/p' "$folder/launched" | head -n1)
    [ -n "$second" ] && break
    sleep 0.1
done
kill -TERM "$monitor"
wait "$monitor" 2>/dev/null
[ -n "$second" ] && step "second start launched"
wait_for 'handed over 1 URL' && step "URL handed over"
# The stack's start URL redirects to the user-pool sign-in, which the page shows.
wait_for 'PreSession is loading URL: https://portal\.' && step "portal page loading"
wait_for 'Detected userpool authentication' && step "portal sign-in shown"
if [ -n "$second" ]; then
    for _ in $(seq 1 300); do
        running "$second" || { step "second start ended"; break; }
        sleep 0.1
    done
fi
# The desktop's session ends: SIGTERM, which the client takes as Quit (the restarted program is no child of this
# script, so it is waited for by its pid's state).
kill -TERM "$first"
for _ in $(seq 1 300); do
    running "$first" || { step "the client ended at SIGTERM"; break; }
    sleep 0.1
done
SESSION
chmod +x "$tmp/session.sh"
timeout 180 dbus-run-session -- "$root/platform/testing/run-xvfb.sh" -screen 0 1280x800x24 -- \
    "$tmp/session.sh" "$log" "$launch" "$tmp" "$ready" >"$tmp/run.out" 2>&1
status=$?
check "the session ran to its end (status $status)" test "$status" -ne 124
check "the log is under the home folder" test -f "$log"
check "-log debug is the level of the log" grep -q 'Logger initialized successfully (logLevel: debug)' "$log"
check "the Mivo library's log has its own folder" test -f "$QUORVEL_HOME/logs/mivo/mivo.log"
check "the main window shows the start-URL page" grep -qx 'main window shown' "$tmp/steps"
check "the update check finds the simulator's version" grep -qx 'update found' "$tmp/steps"
check "the user's Install installs it" grep -qx 'update installed' "$tmp/steps"
check "the installation holds the update's program" grep -q 'exec' "$prefix/lib/quorvel-client/bin/quorvel-client"
check "the restart is offered and taken" grep -q 'Restarting into version 999.0.0' "$(dirname "$log")"/*.log
check "the first start ends for it" grep -qx 'the first start ended for the restart' "$tmp/steps"
check "the installed program runs after it, with the options of the first" grep -qx '[0-9]* -log debug' "$tmp/restarted"
check "the installed program is the client, on its start-URL page" grep -qx 'restarted main window shown' "$tmp/steps"
check "gio open passes a launch URL to the entry" grep -qx 'gio open ended with 0' "$tmp/steps"
check "the running client (the restarted one) has the URL" grep -qx 'URL handed over' "$tmp/steps"
check "the portal page of the URL loads" grep -qx 'portal page loading' "$tmp/steps"
check "and shows the simulator's user-pool sign-in" grep -qx 'portal sign-in shown' "$tmp/steps"
check "the session bus named the second start" grep -qx 'second start launched' "$tmp/steps"
check "and the second start ended" grep -qx 'second start ended' "$tmp/steps"
check "SIGTERM ends the client" grep -qx 'the client ended at SIGTERM' "$tmp/steps"
check "as Quit does: its terminate path ran" grep -q 'SIGTERM received: the program quits as at Quit' "$log"
check "and logged its end" grep -q 'Application terminated' "$log"
check "no sanitizer report" test -z "$(ls "$tmp" | grep -E '^(asan|ubsan)\.')"
if [ "$failures" -ne 0 ]; then
    echo "--- install.log"; cat "$tmp/install.log"
    echo "--- gio mime"; echo "$mime"
    echo "--- steps"; cat "$tmp/steps"
    echo "--- run"; cat "$tmp/run.out"
    for f in "$(dirname "$log")"/*.log; do echo "--- $f"; cat "$f"; done
    for f in "$tmp"/asan.* "$tmp"/ubsan.*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
fi
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
