#!/usr/bin/env bash
# Checks the Debian package the way a new user meets it, on a fresh Debian 12
# machine (or a container of one), as root:
#
#   packaging/check-package.sh
#
# Installs what the build needs (and lintian), builds the program and the
# package (in build/package), checks the package with lintian, Debian's own
# package checker, and stops on any error or warning it reports; installs
# the package with apt-get, then, as a normal user
# made for the check, starts the desktop entry's command (its Exec line) on a
# virtual display and waits, within a bound, for the window "Kurendo". The
# source folder's pictures are moved aside meanwhile, so the window can only
# show its logo from the installed data folder: a logo that cannot be read
# shows the error box "Poczta" instead, and the check fails. Prints the
# package's control fields and files, what was installed, and the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
user=kurendo-check
entry=/usr/share/applications/kurendo.desktop

[ "$(id -u)" -eq 0 ] || { echo "Run as root: it installs the package." >&2; exit 1; }

scripts/install-deps.sh
if ! dpkg-query -W -f='${Status}' lintian 2>/dev/null | grep -q "install ok installed"; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends lintian
fi
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${KURENDO_JOBS:-2}" --target kurendo
(cd "$build" && cpack)
deb=$(ls "$build"/kurendo_*.deb)

echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian $deb"
# Errors and warnings fail the check; the informational tags are shown.
lintian --info --display-info --fail-on error,warning "$deb"

echo "== apt-get install ./$deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb"
echo "== installed"
ls -l /usr/bin/kurendo /usr/libexec/kurendo /usr/share/kurendo "$entry" \
  /usr/share/icons/hicolor/*/apps/kurendo.png

id "$user" >/dev/null 2>&1 || useradd -m "$user"
command=$(sed -n 's/^Exec=//p' "$entry")
echo "== as $user, without the source folder's pictures: $command"
mv app/window/res app/window/res.aside
trap 'mv app/window/res.aside app/window/res' EXIT

# The user's check, on a virtual display: the window, or the box that says
# the logo could not be read.
# shellcheck disable=SC2016
runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 KURENDO_COMMAND="$command" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  cd "$HOME"
  $KURENDO_COMMAND & pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^(Kurendo|Poczta)\$" | head -1)
  status=0
  if [ -z "$window" ]; then
    echo "No window appeared within 30 s." >&2
    status=1
  else
    name=$(xdotool getwindowname "$window")
    echo "Window \"$name\" (id $window):"
    xdotool getwindowgeometry "$window"
    if [ "$name" != Kurendo ]; then
      echo "An error box appeared instead of the window: the logo was not found." >&2
      status=1
    fi
  fi
  folder="$HOME/.local/share/kurendo"
  echo "Working folder $folder:"
  ls -l "$folder"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $status
'
echo "== the package works"
