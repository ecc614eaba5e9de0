#!/usr/bin/env bash
# Fuzzing the network library with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer).
#
#   scripts/fuzz.sh [NAME] [SECONDS]   fuzz harness NAME (tests/fuzz/fuzz_NAME.cpp),
#                                      or every harness one after another, for
#                                      SECONDS each (default 60)
#   scripts/fuzz.sh --replay           run every seed corpus and saved finding once
#
# The harnesses build in build/fuzz. Fuzzing starts from the seed corpus
# (tests/fuzz/corpus/NAME) and keeps what it adds in build/fuzz/corpus/NAME;
# an input that fails lands in build/fuzz/artifacts/NAME/. Once the fault is
# mended, save that input in tests/fuzz/findings/NAME/, where every test run
# replays it. Each run ends with a line giving the executions and the
# coverage reached. A harness may name further libFuzzer flags, one per
# line, in tests/fuzz/fuzz_NAME.options (for example a larger -max_len than
# libFuzzer guesses from the seeds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
fuzz_dir="$root/tests/fuzz"

configure_and_build() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DKURENDO_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "${KURENDO_JOBS:-2}" --target "$@"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "${1:-}" = "--replay" ]; then
  configure_and_build fuzz_harnesses
  cd "$build"
  exec ctest --output-on-failure -j "${KURENDO_JOBS:-2}" -L fuzz
fi

seconds=${2:-60}
if [ -n "${1:-}" ]; then
  names=("$1")
else
  names=()
  for source in "$fuzz_dir"/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    names+=("${name#fuzz_}")
  done
fi
[ -f "$fuzz_dir/fuzz_${names[0]}.cpp" ] || { echo "No harness tests/fuzz/fuzz_${names[0]}.cpp" >&2; exit 2; }

targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
configure_and_build "${targets[@]}"

status=0
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  seeds=()
  [ -d "$fuzz_dir/corpus/$name" ] && seeds+=("$fuzz_dir/corpus/$name")
  [ -d "$fuzz_dir/findings/$name" ] && seeds+=("$fuzz_dir/findings/$name")
  options=()
  [ -f "$fuzz_dir/fuzz_$name.options" ] && mapfile -t options < <(grep -v '^#' "$fuzz_dir/fuzz_$name.options")
  log="$build/fuzz-$name.log"
  echo "== $name: $seconds s (log: $log)"
  if "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED, see $log and $artifacts"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
  echo "== $name: $result; ${runs:-?} executions, ${coverage:-no coverage line}"
done
exit $status
