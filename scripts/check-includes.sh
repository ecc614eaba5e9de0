#!/usr/bin/env bash
# Checks that every include between the source folders points down the layers
#
#   app/window → app/mailing → app/recipients → app/wording
#     → smtp, imap → message → coders → transport → platform
#
# The program's rooms rank like the library's layers: the window shows and
# asks, the mailing decides, the recipients and the Polish wording serve it.
# A file may include its own folder and any folder below it; an include of a
# folder above is printed with its file and line, and the check fails. With the
# folders ranked, no circle between folders can exist either. A file directly
# in app/ (there should be none) has no room and fails too. smtp and imap
# share a rank: neither may include the other. Tests and benchmarks sit
# outside the layers and may include any of them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(platform transport coders message "smtp imap" app/wording app/recipients app/mailing app/window)

# A rank may hold several folders, separated by blanks.
rank_of() {
  local i folder
  for i in "${!layers[@]}"; do
    for folder in ${layers[$i]}; do
      [ "$folder" = "$1" ] && { echo "$i"; return; }
    done
  done
  echo -1
}

# The layer of a path inside the tree: its folder, or app/<room> inside app/.
layer_of() {
  case "$1" in
    app/*/*) cut -d/ -f1-2 <<<"$1" ;;
    app/*) echo "app" ;;
    *) cut -d/ -f1 <<<"$1" ;;
  esac
}

status=0
for stray in "$root"/app/*.h "$root"/app/*.cpp; do
  [ -e "$stray" ] || continue
  echo "${stray#"$root"/}: a unit of the program belongs in one of its rooms (app/window, app/mailing, app/recipients, app/wording)"
  status=1
done
for folder in ${layers[@]}; do
  own=$(rank_of "$folder")
  while IFS=: read -r file line text; do
    path=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$text")
    target=$(layer_of "$path")
    rank=$(rank_of "$target")
    if [ "$rank" -gt "$own" ] || { [ "$target" = app ] && [ "$folder" != app ]; }; then
      echo "${file#"$root"/}:$line: $folder includes $target, a layer above it: ${text#"${text%%[![:space:]]*}"}"
      status=1
    elif [ "$rank" -eq "$own" ] && [ "$target" != "$folder" ]; then
      echo "${file#"$root"/}:$line: $folder includes $target, a layer beside it: ${text#"${text%%[![:space:]]*}"}"
      status=1
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' \
             "$root/$folder" || true)
done
[ $status -eq 0 ] && echo "Every include points down: ${layers[*]} (each may include those before it)."
exit $status
