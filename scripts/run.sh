#!/usr/bin/env bash
# Builds Kurendo (release) and starts it.
#
#   scripts/run.sh [working-folder]
#     Starts Kurendo in the working folder: the folder given, else a per-user
#     folder made on first use. Kurendo reads konto.txt from that folder and
#     ends silently without it, so a missing konto.txt is first written as a
#     template (the five captions, empty values) for the user to fill in.
#     Without an X display, Kurendo runs on a virtual display; a screenshot of
#     its window is saved and the program is ended.
#
#   scripts/run.sh --demo
#     Tries the whole job without a real mail account: a fresh demo folder
#     gets a recipient list, a body, an attachment and a konto.txt whose
#     server line names a capture mailbox on this machine (a real SMTP server
#     that accepts the demo's AUTH LOGIN and saves every message as a file,
#     listening on a free high port of 127.0.0.1, so no root is needed); then
#     Kurendo starts in the folder.
#     With an X display you do the job yourself. Without one, the demo does it
#     on a virtual display the way a user would (the list and the attachment
#     chosen in the file chooser, the subject typed, the body loaded from the
#     library, "Wyślij" clicked),
#     then says how many messages arrived and where the screenshot of the
#     final window is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

demo=false
if [ "${1:-}" = "--demo" ]; then
  demo=true
  shift
fi

"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only the program: the tests are built by the test command.
cmake --build "$build" -j "${KURENDO_JOBS:-2}" --target kurendo
program="$build/kurendo"

if $demo; then
  exec "$root/scripts/demo.sh" "$program"
fi

folder=${1:-"${XDG_DATA_HOME:-$HOME/.local/share}/kurendo"}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
cd "$folder"

if [ ! -e konto.txt ]; then
  # The file holds the account's password: only its owner may read it.
  (umask 077 && printf '%s\n' "Imię i nazwisko nadawcy" "" "Adres e-mail nadawcy" "" "Hasło" "" \
    "Użytkownik" "" "Serwer" "" > konto.txt)
  echo "Wrote $folder/konto.txt."
  echo "Fill in the empty line under each caption: the sender's name, e-mail address, password,"
  echo "user name and SMTP server (the first button of the window opens the file in your editor;"
  echo "Kurendo reads it when it starts)."
fi

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

# No X display: show proof on a virtual one.
shot="$folder/kurendo-window.png"
export KURENDO_PROGRAM="$program" KURENDO_SHOT="$shot"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  "$KURENDO_PROGRAM" & pid=$!
  window=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name "^Kurendo\$" | head -1)
  if [ -z "$window" ]; then
    echo "Kurendo did not open its window." >&2
    kill "$pid" 2>/dev/null
    exit 1
  fi
  sleep 1  # the first clock ticks and the window is painted
  import -window "$window" "$KURENDO_SHOT"
  kill "$pid"
  wait "$pid" 2>/dev/null
  exit 0
'
echo "There is no X display, so Kurendo ran on a virtual one and was ended again."
echo "Its window is in $shot"
