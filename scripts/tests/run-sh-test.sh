#!/usr/bin/env bash
# scripts/run.sh with a stand-in client (QUORVEL_CLIENT) and real simulators: a first plain run left running, a second
# plain run whose client ends at once (as one that hands over to the running client does), then the first
# simulator's start URL, which the profile must trust, and the second's, gone, which it must not. A file left by a
# simulator that is gone is removed. Everything lives in this test's folder (XDG_RUNTIME_DIR, TMPDIR); the processes
# it starts are ended by their pid.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-run-sh-test-XXXXXX")
first=
hold=
cleanup() {
    if [ -n "$first" ]; then
        # Its client lets go, and it ends as it does (its simulator with it).
        echo >&"$hold"
        wait "$first" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR"
failures=0
check() { # <what> <command...>
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

# The stand-in reports the profile it was given on STAND_IN_REPORT (the deployment's CA file and the saved start
# URL, "-" for none), then waits for a line on STAND_IN_HOLD when that is set.
client="$work/client"
cat >"$client" <<'EOF'
#!/usr/bin/env bash
value() { /usr/bin/python3 -c 'import json, sys
try:
    print(json.load(open(sys.argv[1])).get(sys.argv[2], "-"))
except OSError:
    print("-")' "$QUORVEL_HOME/defaults/$1" "$2"; }
printf '%s %s\n' "$(value com.quorvel.client.deployment.json CAFile)" \
    "$(value com.quorvel.client.json SavedStartUrl)" >"$STAND_IN_REPORT"
if [ -n "${STAND_IN_HOLD:-}" ]; then
    read -r _ <"$STAND_IN_HOLD"
fi
EOF
chmod +x "$client"
export QUORVEL_CLIENT="$client" STAND_IN_REPORT="$work/report"
mkfifo "$work/report" "$work/hold"
# Both held open here, so that neither end waits for the other to open.
exec {report}<>"$work/report" {hold}<>"$work/hold"
running() { ls "$XDG_RUNTIME_DIR" | grep -c '^quorvel-run-sim-' || true; }

# A file of a simulator that is gone: a process of ours, ended and reaped.
sh -c 'exit 0' &
dead=$!
wait "$dead"
stale="$XDG_RUNTIME_DIR/quorvel-run-sim-$(id -u)-$dead.json"
printf '%s' '{"pages": {"portal": "https://stale.localhost:1/", "sso": "https://stale.localhost:1/", "idp": "x"}}' >"$stale"

# The first run, left running: its client waits.
STAND_IN_HOLD="$work/hold" "$root/scripts/run.sh" >"$work/first.out" 2>&1 &
first=$!
read -r -t 30 -u "$report" ca1 url1 || true
check "the first run's client has its simulator's profile" test -f "$ca1" -a "$url1" != "-"
check "the first run removed the gone simulator's file" test ! -e "$stale"

# The second plain run: its own simulator, its client ends at once.
timeout 60 "$root/scripts/run.sh" >"$work/second.out" 2>&1
read -r -t 5 -u "$report" ca2 url2 || true
check "the second run had a simulator of its own" test "$ca2" != "$ca1" -a "$url2" != "$url1" -a "$url2" != "-"
check "the first simulator's file is left, the second's removed" test "$(running)" = 1

# The start URLs of both: the first's simulator runs, the second's is gone.
for url in "$url1" "$url2"; do
    timeout 60 "$root/scripts/run.sh" "$url" >"$work/third.out" 2>&1
    read -r -t 5 -u "$report" ca _ || true
    if [ "$url" = "$url1" ]; then
        check "the first simulator's start URL is trusted" grep -q "is the running simulator's" "$work/third.out"
        check "with the first simulator's CA" test "$ca" = "$ca1"
    else
        check "the second simulator's start URL is not" test "$ca" = "-"
    fi
done

# The first run ends with its client, and its file goes.
echo >&"$hold"
wait "$first"
first=
check "the first run removed its file" test "$(running)" = 0

if [ "$failures" -ne 0 ]; then
    for out in first second third; do
        echo "--- $out run:"
        cat "$work/$out.out"
    done
    exit 1
fi
