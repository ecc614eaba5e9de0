#!/usr/bin/env bash
# The demo of scripts/run.sh --demo (which builds Kurendo and calls this with
# the program's path): the whole job on this machine, without a real mail
# account.
#
# A capture mailbox, the real SMTP server of the tests
# (tests/support/smtp_server.py, run with the system's Python that has
# aiosmtpd), listens on a free port of 127.0.0.1 that the system picks (a high
# one: no root needed), accepts the demo account's AUTH LOGIN and saves every
# message it receives as a file. A fresh demo folder gets konto.txt, whose
# server line names that port ("127.0.0.1:PORT"), a recipient list of three
# entries, a body and an attachment. Kurendo then starts in the demo folder.
# With an X display the user does the job; without one the demo drives the
# window on a virtual display with mouse clicks and typing, as a user would.
# At the end it says how many messages arrived and, without a display, where
# the screenshot is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3

# Window positions of the controls the demo uses (the centre of each).
list_button="420 75"
attach_button="356 75"
load_body_button="483 75"
subject_field="250 115"
send_button="656 155"
exit_button="656 179"

# ---- driving the window (runs inside the virtual display) -------------------

# Waits until a window of this name is shown; prints its id.
wait_window() {
  local name=$1 limit=${2:-30} window=""
  for _ in $(seq $((limit * 10))); do
    window=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_gone() {
  local name=$1
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

click() {  # window, "x y"
  # shellcheck disable=SC2086
  xdotool mousemove --window "$1" $2 click 1
  sleep 0.3
}

# Picks a file of the current folder in the open dialog: its name typed,
# then Enter.
choose_file() {
  local main=$1 name=$2 chooser
  chooser=$(wait_window Otwieranie) || { echo "The file chooser did not open." >&2; return 1; }
  sleep 0.5
  xdotool windowfocus --sync "$chooser"
  xdotool type --delay 40 "$name"
  sleep 0.3
  xdotool key Return
  wait_gone Otwieranie || { echo "The file chooser did not close." >&2; return 1; }
  xdotool windowfocus --sync "$main"
  sleep 0.3
}

# Types the lines into the field, with Enter between them.
type_into() {  # window, "x y", line...
  local window=$1 place=$2 first=true
  shift 2
  click "$window" "$place"
  xdotool windowfocus --sync "$window"
  for line in "$@"; do
    $first || xdotool key Return
    first=false
    xdotool type --delay 20 "$line"
  done
}

drive() {
  local program=$1 folder=$2 shot=$3 pid main box result=0
  cd "$folder"
  # The file chooser keeps its list of recent files in the demo folder.
  mkdir -p "$folder/.recent"
  XDG_DATA_HOME="$folder/.recent" "$program" & pid=$!
  main=$(timeout 30 xdotool search --sync --all --onlyvisible --pid "$pid" --name '^Kurendo$' | head -1)
  if [ -z "$main" ]; then
    echo "Kurendo did not open its window." >&2
    kill "$pid" 2>/dev/null
    return 1
  fi
  sleep 1

  click "$main" "$list_button"
  choose_file "$main" odbiorcy.txt
  click "$main" "$attach_button"
  choose_file "$main" cennik.txt
  type_into "$main" "$subject_field" "Pozdrowienia z Kurendo"
  # The body comes from the body library: typed Polish letters would go
  # through the virtual keyboard's spare key, which mixes up two in a row.
  click "$main" "$load_body_button"
  choose_file "$main" tresc.txt
  sleep 0.5  # the timer enables "Wyślij"
  click "$main" "$send_button"

  # The send ends with the box "Poczta wysłana." ("Informacja"), or with an
  # error box captioned "Poczta".
  box=""
  for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^(Informacja|Poczta)$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  sleep 0.5
  import -window root "$shot"
  if [ -z "$box" ]; then
    echo "The send did not end within a minute." >&2
    result=1
  elif [ "$(xdotool getwindowname "$box")" != "Informacja" ]; then
    echo "Kurendo showed an error box; see the screenshot." >&2
    result=1
  fi

  # Close the box, then end Kurendo with "Koniec".
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    wait_gone '(Informacja|Poczta)' || true
  fi
  click "$main" "$exit_button" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return $result
}

if [ "${1:-}" = "--drive" ]; then
  shift
  drive "$@"
  exit
fi

# ---- the demo ----------------------------------------------------------------

program=$(realpath "${1:?usage: scripts/demo.sh path-to-kurendo}")
folder=$(mktemp -d "${TMPDIR:-/tmp}/kurendo-demo.XXXXXX")
mailbox="$folder/skrzynka"
mkdir "$mailbox"
cd "$folder"

# The capture mailbox, on a port the system picks; it says which once it
# listens, and ends when its input closes.
coproc MAILBOX { exec "$python" "$root/tests/support/smtp_server.py" --folder "$mailbox" \
  --user demo --password demo-haslo --port 0 2>"$folder/skrzynka.log"; }
mailbox_in=${MAILBOX[1]}
mailbox_pid=$MAILBOX_PID
stop_mailbox() {
  exec {mailbox_in}>&- 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$mailbox_pid" 2>/dev/null || return 0; sleep 0.1; done
  kill "$mailbox_pid" 2>/dev/null || true
}
trap stop_mailbox EXIT

ready=""
read -r -t 30 ready <&"${MAILBOX[0]}" || true
case "$ready" in
  "PORT "[0-9]*) port=${ready#PORT } ;;
  *)
    echo "The capture mailbox did not start (${ready:-no answer}); see $folder/skrzynka.log" >&2
    exit 1 ;;
esac

# The account sends to the capture mailbox: its server line names the port.
(umask 077 && printf '%s\r\n' "Imię i nazwisko nadawcy" "Pokaz Kurendo" "Adres e-mail nadawcy" "nadawca@example.com" \
  "Hasło" "demo-haslo" "Użytkownik" "demo" "Serwer" "127.0.0.1:$port" > konto.txt)
printf '%s\r\n' "Anna Nowak <anna@example.com>" "bartek@example.com" \
  "celina@example.com, daniel@example.com" > odbiorcy.txt
printf 'Dzień dobry!\r\nTo jest wiadomość z pokazu Kurendo.\r\nW załączniku cennik.' > tresc.txt
printf 'Cennik usług\nKonsultacja: 100 zł\nWdrożenie: 500 zł\n' > cennik.txt
# For a personal mailing: a table as a Polish spreadsheet saves it (semicolons,
# Windows-1250) and a body with its fields.
printf '%s\r\n' "E-mail;Imię;Firma" "Anna Nowak <anna@example.com>;Anna;Zakład „Łąka”" \
  "bartek@example.com;Bartek;Kuźnia Śliwiński" | iconv -f UTF-8 -t CP1250 > klienci.csv
printf 'Dzień dobry {Imię}!\r\nPrzesyłamy ofertę dla firmy {Firma}.\r\nPozdrawiamy' > tresc-pola.txt

echo "Demo folder: $folder"
echo "  konto.txt    sender nadawca@example.com, server 127.0.0.1:$port, user demo"
echo "  odbiorcy.txt three recipient entries (the last one holds two addresses)"
echo "  tresc.txt    a body for the body library; cennik.txt an attachment"
echo "  klienci.csv  a table list (fields Imię, Firma) and tresc-pola.txt a body with its fields"
echo "Capture mailbox: 127.0.0.1:$port, saving every message in $mailbox"

status=0
if [ -n "${DISPLAY:-}" ]; then
  echo
  echo "Kurendo starts in the demo folder. Load odbiorcy.txt with the \"Lista odbiorców\" button, type a subject"
  echo "and a body (or load tresc.txt from the library), choose cennik.txt as the attachment if you like, and"
  echo "press \"Wyślij\". End Kurendo with \"Koniec\" to see what arrived."
  "$program" || true
else
  shot="$folder/kurendo-demo.png"
  echo "There is no X display: the demo drives Kurendo on a virtual one."
  xvfb-run -a -s "-screen 0 1280x800x24" "$root/scripts/demo.sh" --drive "$program" "$folder" "$shot" || status=1
fi

shopt -s nullglob
messages=("$mailbox"/message-*.eml)
echo
echo "${#messages[@]} message(s) arrived in the capture mailbox $mailbox"
for message in "${messages[@]}"; do
  echo "  $(basename "$message"): $(grep -m1 -i '^To:' "$message" | tr -d '\r')"
done
if [ -z "${DISPLAY:-}" ]; then
  echo "Screenshot of the final window: $shot"
  [ "${#messages[@]}" -eq 3 ] || status=1
fi
exit $status
