#!/usr/bin/env bash
# Checks that every include between the source folders points down the layers
#
#   app → smtp → message → coders → transport → platform
#
# A file may include its own folder and any folder below it; an include of a
# folder above is printed with its file and line, and the check fails. With the
# folders ranked, no circle between folders can exist either. Tests and
# benchmarks sit outside the layers and may include any of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(platform transport coders message smtp app)

rank_of() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
for folder in "${layers[@]}"; do
  own=$(rank_of "$folder")
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
    rank=$(rank_of "$target")
    if [ "$rank" -gt "$own" ]; then
      echo "${file#"$root"/}:$line: $folder includes $target, a layer above it: ${text#"${text%%[![:space:]]*}"}"
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
             "$root/$folder" || true)
done
[ $status -eq 0 ] && echo "Every include points down: ${layers[*]} (each may include those before it)."
exit $status
