#!/usr/bin/env bash
# Checks that every include points down the layers, builds Kurendo with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; window
# tests run inside a virtual X server. Then builds the fuzzing harnesses with
# clang and runs every seed and saved finding once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-includes.sh"

build="$root/build/sanitize"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize
cmake --build "$build" -j "${KURENDO_JOBS:-2}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
# -noreset: with two tests at a time the server would otherwise reset each
# time the last window closes, and a test connecting just then finds no
# display ("Can't open display").
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure -j "${KURENDO_JOBS:-2}" "$@"

"$root/scripts/fuzz.sh" --replay
