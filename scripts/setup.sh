#!/usr/bin/env bash
# Installs, with apt, the Debian 12 packages that building, running and
# testing the suite need, when any of them is missing. Safe to run again.
# Usage: scripts/setup.sh [--program]
# --program: only what building and running the program needs (run.sh);
# without it also what the tests, the sanitizer and fuzz passes and the
# package need, and the de_DE.UTF-8 locale of one test.
set -euo pipefail

scope=all
case "${1:-}" in
  --program) scope=program ;;
  "") ;;
  *) echo "Usage: scripts/setup.sh [--program]" >&2; exit 2 ;;
esac

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libgtk-3-dev libsqlite3-dev libcairo2-dev libfontconfig-dev
  # The font of the pages and printouts.
  fonts-dejavu-core
)
if [ "$scope" = all ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth locales poppler-utils
    # The sanitizer and fuzz passes: clang with libFuzzer and the sanitizer
    # runtimes; llvm for the symbolizer of their reports.
    clang libclang-rt-14-dev llvm
    xdotool openbox imagemagick x11-utils xclip python3
    # The automation service's tests run a session bus of their own.
    dbus-daemon
    # The Debian package (cpack -G DEB: dpkg-shlibdeps reads the libraries'
    # dependencies with file) and the check that the installed program is in
    # the desktop's menu and opens its files (xdg-open, which asks gio on a
    # desktop such as GNOME, and the MIME database).
    file xdg-utils shared-mime-info desktop-file-utils libglib2.0-bin
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# One test writes files under a decimal-comma locale: it must exist.
need_locale=0
if [ "$scope" = all ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then need_locale=1; fi

# Installing needs root: as root directly, otherwise through sudo. Without
# either, say at once everything an administrator has to do.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
install_command="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
locale_command="sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && locale-gen"
if [ ${#missing[@]} -gt 0 ] || [ "$need_locale" = 1 ]; then
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
    what=()
    [ ${#missing[@]} -gt 0 ] && what+=("installing the missing packages")
    [ "$need_locale" = 1 ] && what+=("making the de_DE.UTF-8 locale")
    verb=needs
    [ ${#what[@]} -gt 1 ] && verb=need
    echo "scripts/setup.sh: $(IFS=,; echo "${what[*]}" | sed 's/,/ and /') $verb root, and this user is not root and has no sudo." >&2
    echo "Ask an administrator to run, as root:" >&2
    [ ${#missing[@]} -gt 0 ] && echo "  $install_command" >&2
    [ "$need_locale" = 1 ] && echo "  $locale_command" >&2
    echo "then run this command again." >&2
    exit 1
  fi
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$need_locale" = 1 ]; then
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
