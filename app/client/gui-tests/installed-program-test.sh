#!/usr/bin/env bash
# The installed program: cmake --install into a temporary prefix, its desktop entry checked and registered as the
# handler of quorvel: URLs with every XDG folder inside that prefix, then the program started under a virtual X
# display and a session bus of its own with "-log debug". Usage: installed-program-test.sh <build folder>.
# Every step is bounded; nothing is written outside the temporary folder.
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

# Started as the desktop starts it, from PATH; a launch URL of the simulator's portal opened through the desktop
# entry reaches it and the portal page loads; the second start that carried it ends; the first is then asked to end.
log="$QUORVEL_HOME/logs/client/quorvel-client-manager.log"
launch="quorvel:$(printf '%s' "$start_url" | base64 -w0)"
cat >"$tmp/session.sh" <<'SESSION'
#!/usr/bin/env bash
# <log> <launch URL> <folder>: waits (bounded) for a line in the log while the program runs. Only the processes it
# started are waited for, by their pids: the second start's from the session bus, whose every peer is this test's.
log=$1
launch=$2
folder=$3
quorvel-client -log debug &
first=$!
wait_for() {
    for _ in $(seq 1 600); do
        grep -q "$1" "$log" 2>/dev/null && return 0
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
wait_for 'Current view controller set to StartAppUrlViewController' && echo "main window shown"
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
echo "gio open ended with $?"
second=
for _ in $(seq 1 100); do
    second=$(sed -n 's/^ *int64 \([0-9][0-9]*\)$/\1/p' "$folder/launched" | head -n1)
    [ -n "$second" ] && break
    sleep 0.1
done
kill -TERM "$monitor"
wait "$monitor" 2>/dev/null
[ -n "$second" ] && echo "second start launched"
wait_for 'handed over 1 URL' && echo "URL handed over"
# The stack's start URL redirects to the user-pool sign-in, which the page shows.
wait_for 'PreSession is loading URL: https://portal\.' && echo "portal page loading"
wait_for 'Detected userpool authentication' && echo "portal sign-in shown"
if [ -n "$second" ]; then
    for _ in $(seq 1 300); do
        running "$second" || { echo "second start ended"; break; }
        sleep 0.1
    done
fi
kill -TERM "$first"
wait "$first"
echo "first start ended"
SESSION
chmod +x "$tmp/session.sh"
timeout 90 dbus-run-session -- "$root/platform/testing/run-xvfb.sh" -screen 0 1280x800x24 -- \
    "$tmp/session.sh" "$log" "$launch" "$tmp" >"$tmp/run.out" 2>&1
status=$?
check "the session ran to its end (status $status)" test "$status" -ne 124
check "the log is under the home folder" test -f "$log"
check "-log debug is the level of the log" grep -q 'Logger initialized successfully (logLevel: debug)' "$log"
check "the Mivo library's log has its own folder" test -f "$QUORVEL_HOME/logs/mivo/mivo.log"
check "the main window shows the start-URL page" grep -qx 'main window shown' "$tmp/run.out"
check "gio open passes a launch URL to the entry" grep -qx 'gio open ended with 0' "$tmp/run.out"
check "the running client has the URL" grep -qx 'URL handed over' "$tmp/run.out"
check "the portal page of the URL loads" grep -qx 'portal page loading' "$tmp/run.out"
check "and shows the simulator's user-pool sign-in" grep -qx 'portal sign-in shown' "$tmp/run.out"
check "the session bus named the second start" grep -qx 'second start launched' "$tmp/run.out"
check "and the second start ended" grep -qx 'second start ended' "$tmp/run.out"
check "no sanitizer report" test -z "$(ls "$tmp" | grep -E '^(asan|ubsan)\.')"
if [ "$failures" -ne 0 ]; then
    echo "--- install.log"; cat "$tmp/install.log"
    echo "--- gio mime"; echo "$mime"
    echo "--- run"; cat "$tmp/run.out"
    echo "--- log"; cat "$log" 2>/dev/null
    for f in "$tmp"/asan.* "$tmp"/ubsan.*; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
fi
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
