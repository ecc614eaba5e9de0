#!/usr/bin/env bash
# Installs what Kurendo needs to build, run and test on Debian 12, with
# apt-get, and only what is missing. Needs root (or sudo) to install.
set -euo pipefail

# fluid: FLTK's CMake package names the program, which libfltk1.3-dev only
# recommends. netbase: /etc/services, where service names such as "smtp" are
# looked up. media-types: /etc/mime.types, the table that gives an
# attachment its Content-Type by the file name's extension. clang and its
# runtime libraries (libFuzzer and the sanitizers): the fuzzing harnesses.
# dovecot-imapd: a real IMAP server the mailbox tests start as the current
# user on a free port.
# locales: localedef and the Polish locale's definition, from which the
# window tests make pl_PL.UTF-8 for themselves, without root.
packages=(
  build-essential cmake ninja-build pkg-config
  libfltk1.3-dev fluid libjpeg-dev libssl-dev ca-certificates openssl netbase media-types
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps xdotool imagemagick
  clang libclang-rt-14-dev
  python3 python3-aiosmtpd locales
  dovecot-imapd
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
