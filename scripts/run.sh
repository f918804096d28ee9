#!/usr/bin/env bash
# Builds the project and starts the client.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/build.sh" debug
dir="$root/build/debug"
if [ -x "$dir/app/quorvel-client" ]; then
    exec "$dir/app/quorvel-client" "$@"
fi
echo "Everything is built in $dir, but the client program itself is not built yet (see README.md)."
