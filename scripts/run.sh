#!/usr/bin/env bash
# Builds the client and starts it on a throw-away profile (a temporary home folder, removed when it ends).
#   scripts/run.sh [args]              starts the service simulator (tools/sim) too, and a profile that trusts its
#                                      CA, knows its hosts and has its portal as the start URL
#   scripts/run.sh <start URL> [args]  the client alone, with that start URL
# The client's own options (-log debug) may follow; a first argument starting with "-" is one of them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" debug quorvel-client
program="$root/build/debug/app/quorvel-client"
python=/usr/bin/python3

profile=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-profile-XXXXXX")
sim_pid=
sim_in=
cleanup() {
    if [ -n "$sim_pid" ]; then
        # The simulator ends (and removes its folder) when its standard input closes.
        exec {sim_in}>&-
        for _ in $(seq 50); do
            kill -0 "$sim_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$profile"
}
trap cleanup EXIT
export QUORVEL_HOME="$profile/home"
defaults="$QUORVEL_HOME/defaults"
mkdir -p "$defaults"
umask 077

if [ $# -eq 0 ] || [[ $1 == -* ]]; then
    sim_out=$(mktemp -u "$profile/sim-out-XXXXXX")
    mkfifo "$sim_out"
    exec {sim_in}> >(exec "$python" "$root/tools/sim/sim.py" >"$sim_out")
    sim_pid=$!
    # Kept open, so the simulator's standard output never breaks.
    exec {sim_rd}<"$sim_out"
    ready=
    read -r -t 30 -u "$sim_rd" ready || true
    if [ -z "$ready" ]; then
        echo "run.sh: the simulator did not get ready" >&2
        exit 1
    fi
    # Its CA alone verifies its hosts; its page hosts are the deployment's portal; its stack is the start URL.
    start_url=$("$python" "$root/scripts/sim-profile.py" "$ready" "$QUORVEL_HOME")
    echo "run.sh: the simulator's portal is at $start_url"
else
    start_url=$1
    shift
fi
"$python" - "$start_url" "$defaults/com.quorvel.client.json" <<'PY'
import json, sys
with open(sys.argv[2], "w") as f:
    json.dump({"SavedStartUrl": sys.argv[1]}, f, indent=2)
PY
echo "run.sh: the client's home folder is $QUORVEL_HOME (removed when it ends)"
status=0
if [ -n "$sim_in" ]; then
    "$program" "$@" {sim_in}>&- {sim_rd}<&- || status=$?
else
    "$program" "$@" || status=$?
fi
exit "$status"
