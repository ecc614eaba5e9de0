#!/usr/bin/env bash
# Builds Kurendo (release) and starts it in a working folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${KURENDO_JOBS:-2}"
folder=${1:-"${XDG_DATA_HOME:-$HOME/.local/share}/kurendo"}
mkdir -p "$folder"
cd "$folder"
exec "$build/kurendo"
