#!/usr/bin/env bash
# Builds the client and starts it on a throw-away profile (a temporary home folder, removed when it ends).
#   scripts/run.sh [args]              starts the service simulator (tools/sim) too, and a profile that trusts its
#                                      CA, knows its hosts and has its portal as the start URL
#   scripts/run.sh <start URL> [args]  the client alone, started on that URL: a portal's start URL as it is
#                                      ("https://...") or a launch URL ("quorvel:" and the start URL's Base64). The
#                                      start URL of a simulator started by the first form, while it runs, is that
#                                      simulator's portal: the profile trusts it as the first form's does.
# The client's own options (-log debug) may follow; a first argument starting with "-" is one of them.
# QUORVEL_CLIENT=<program> runs that program in place of the debug build (which is then not built).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${QUORVEL_CLIENT:-}" ]; then
    program=$QUORVEL_CLIENT
else
    "$root/scripts/build.sh" debug quorvel-client
    program="$root/build/debug/app/quorvel-client"
fi
python=/usr/bin/python3

profile=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-profile-XXXXXX")
# Where each run of the first form leaves its simulator's ready line while it runs, one file per simulator named by
# its pid, for the second form to find: a later run's simulator (whose client may hand over to this one's and end)
# neither replaces nor removes this one's. A file whose simulator is gone is removed by the next run. A ready line
# names the CA the second form's profile trusts, so the folder is one only the user can write: the runtime folder,
# or a folder of the user's own under TMPDIR; without one no ready line is kept or read.
own_folder() { # <path>: a folder, not a link, of this user's that nobody else may write
    [ -d "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %u "$1")" = "$(id -u)" ] && (((8#$(stat -c %a "$1") & 8#022) == 0))
}
running_dir=
if [ -n "${XDG_RUNTIME_DIR:-}" ] && own_folder "$XDG_RUNTIME_DIR"; then
    running_dir=$XDG_RUNTIME_DIR
else
    folder="${TMPDIR:-/tmp}/quorvel-run-$(id -u)"
    mkdir -m 700 "$folder" 2>/dev/null || true
    if own_folder "$folder"; then
        running_dir=$folder
    else
        echo "run.sh: $folder is not a folder of this user's alone: no running simulator's start URL is trusted" >&2
    fi
fi
running_prefix="quorvel-run-sim-$(id -u)-"
running_sim=
if [ -n "$running_dir" ]; then
    for file in "$running_dir/$running_prefix"*.json; do
        pid=${file##*/"$running_prefix"}
        pid=${pid%.json}
        if [ -f "$file" ] && [[ $pid =~ ^[0-9]+$ ]] && ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$file"
        fi
    done
fi
sim_pid=
sim_in=
cleanup() {
    if [ -n "$sim_pid" ]; then
        [ -z "$running_sim" ] || rm -f "$running_sim"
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
    if [ -n "$running_dir" ]; then
        running_sim="$running_dir/$running_prefix$sim_pid.json"
        printf '%s' "$ready" >"$running_sim"
    fi
    "$python" - "$start_url" "$defaults/com.quorvel.client.json" <<'PY'
import json, sys
with open(sys.argv[2], "w") as f:
    json.dump({"SavedStartUrl": sys.argv[1]}, f, indent=2)
PY
else
    # The program is started on it, and routes it as every launch URL (a portal's page, a SAML
    # sign-in in the browser, or the error page with the reason).
    start_url=$1
    shift
    # The running simulator whose page hosts the URL names, if any: its ready line, from a file of this user's.
    if [ -n "$running_dir" ] && sim_ready=$("$python" - "$start_url" "$running_dir" "$running_prefix" <<'PY'
import base64, glob, json, os, stat, sys
from urllib.parse import urlsplit
try:
    url = sys.argv[1] if "://" in sys.argv[1] else base64.b64decode(sys.argv[1].split(":")[-1], validate=True).decode()
    netloc = urlsplit(url).netloc.lower()
except ValueError:
    sys.exit(1)
for path in sorted(glob.glob(os.path.join(glob.escape(sys.argv[2]), glob.escape(sys.argv[3]) + "*.json"))):
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        with os.fdopen(descriptor) as f:
            st = os.fstat(f.fileno())
            if not stat.S_ISREG(st.st_mode) or st.st_uid != os.getuid() or st.st_mode & 0o022:
                continue
            ready = f.read()
        pages = json.loads(ready)["pages"]
        if netloc in {urlsplit(pages[name]).netloc for name in ("portal", "sso", "idp")}:
            print(ready)
            sys.exit(0)
    except (OSError, ValueError, KeyError, TypeError):
        continue
sys.exit(1)
PY
    ); then
        "$python" "$root/scripts/sim-profile.py" "$sim_ready" "$QUORVEL_HOME" >/dev/null
        echo "run.sh: $start_url is the running simulator's: the profile trusts it"
    fi
    set -- "$start_url" "$@"
fi
echo "run.sh: the client's home folder is $QUORVEL_HOME (removed when it ends)"
status=0
if [ -n "$sim_in" ]; then
    "$program" "$@" {sim_in}>&- {sim_rd}<&- || status=$?
else
    "$program" "$@" || status=$?
fi
exit "$status"
