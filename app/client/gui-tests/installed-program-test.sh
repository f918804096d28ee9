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

# Started as the desktop starts it, from PATH.
timeout 60 dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" quorvel-client -log debug >"$tmp/run.out" 2>&1
status=$?
log="$QUORVEL_HOME/logs/client/quorvel-client-manager.log"
check "the log is under the home folder" test -f "$log"
check "-log debug is the level of the log" grep -q 'Logger initialized successfully (logLevel: debug)' "$log"
check "the Mivo library's log has its own folder" test -f "$QUORVEL_HOME/logs/mivo/mivo.log"
# Until the external SAML manager is built the start-up stops, plainly, at the client manager's resolution.
check "the start-up says what it lacks" grep -q 'Registering IQuorvelClientManager failed. Cannot resolve IExternalSAMLManager' "$log"
check "and stops (status $status)" test "$status" -ne 0 -a "$status" -ne 124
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
