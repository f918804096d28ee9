#!/usr/bin/env bash
# scripts/run.sh with a stand-in client (QUORVEL_CLIENT) and real simulators: a first plain run left running, a second
# plain run whose client ends at once (as one that hands over to the running client does), then the first
# simulator's start URL, which the profile must trust, and the second's, gone, which it must not. A file left by a
# simulator that is gone is removed. Ready lines planted by another user, or in a folder others can write, are not
# trusted. Everything lives in this test's folder (XDG_RUNTIME_DIR, TMPDIR); the processes it starts are ended by
# their pid.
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

# Ready lines planted by someone else: the URL form trusts only files of this user's, in a folder nobody else can
# write. The line is a valid one (trusted when it is this user's own), and names a live pid: this shell's.
planted_url="https://planted.localhost:1/stack/sim-stack"
planted='{"caFile": "/planted/ca.pem", "pages": {"portal": "https://planted.localhost:1/", "sso": "https://planted.localhost:1/",'
planted+=' "idp": "https://planted.localhost:1/", "portalLabel": "planted", "singleSignOnLabel": "planted", "domain": "localhost"}}'
trusted_ca() { # <runtime folder or "" for none>: the CA the URL form's profile got for the planted URL
    local ca
    if [ -n "$1" ]; then
        XDG_RUNTIME_DIR=$1 timeout 60 "$root/scripts/run.sh" "$planted_url" >"$work/third.out" 2>&1
    else
        env -u XDG_RUNTIME_DIR timeout 60 "$root/scripts/run.sh" "$planted_url" >"$work/third.out" 2>&1
    fi
    read -r -t 5 -u "$report" ca _ || ca=
    echo "$ca"
}
plant() { # <folder>: writes the planted line there as this shell's simulator's
    printf '%s' "$planted" >"$1/quorvel-run-sim-$(id -u)-$$.json"
}
plant "$XDG_RUNTIME_DIR"
check "a planted line of this user's own is trusted" test "$(trusted_ca "$XDG_RUNTIME_DIR")" = /planted/ca.pem
if [ "$(id -u)" -eq 0 ]; then
    chown 65534 "$XDG_RUNTIME_DIR/quorvel-run-sim-0-$$.json"
    check "a file another user owns is not" test "$(trusted_ca "$XDG_RUNTIME_DIR")" = -
else
    echo "skipped: a file another user owns (only root can make one)"
fi
rm -f "$XDG_RUNTIME_DIR/quorvel-run-sim-$(id -u)-$$.json"
open="$work/open"
mkdir -m 777 "$open"
chmod 777 "$open"
plant "$open"
check "a runtime folder others can write is not used" test "$(trusted_ca "$open")" = -
shared_tmp="$TMPDIR/quorvel-run-$(id -u)"
check "without it the folder under TMPDIR is the user's alone" test "$(stat -c %a "$shared_tmp")" = 700
rm -rf "$shared_tmp"
mkdir -m 777 "$shared_tmp"
chmod 777 "$shared_tmp"
plant "$shared_tmp"
check "nor one under TMPDIR that others can write" test "$(trusted_ca "")" = -
check "which the run says" grep -q "is not a folder of this user's alone" "$work/third.out"

if [ "$failures" -ne 0 ]; then
    for out in first second third; do
        echo "--- $out run:"
        cat "$work/$out.out"
    done
    exit 1
fi
