#!/usr/bin/env bash
# Installs, with apt, the Debian 12 packages that building, running and
# testing the suite need, when any of them is missing. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libgtk-3-dev libsqlite3-dev libcairo2-dev libfontconfig-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core locales poppler-utils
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

# Installing needs root: as root directly, otherwise through sudo. Without
# either, say what to install by hand.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
need_root() {
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
    echo "scripts/setup.sh: $1 needs root, and this user is not root and has no sudo." >&2
    echo "Ask an administrator to run, as root:" >&2
    echo "  $2" >&2
    echo "then run this command again." >&2
    exit 1
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  need_root "Installing the missing packages" "apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# One test writes files under a decimal-comma locale: make sure one exists.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_root "Making the de_DE.UTF-8 locale" "sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen && locale-gen"
  $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
