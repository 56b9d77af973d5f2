#!/usr/bin/env bash
# setup.sh as a user who is not root and has no sudo, on a machine that
# lacks the packages and the de_DE.UTF-8 locale: it must stop, say so, and
# name in its one message everything an administrator has to do (rather
# than fail with "sudo: command not found", or stop again after the
# packages for the locale); for the program alone (run.sh's --program) only
# what the program's build needs. The user, the package database and the
# locales are stand-ins on a PATH without sudo.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
for tool in bash grep sed cat tee; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
# Every package missing, or (PACKAGES=installed) every one installed.
printf '#!/bin/sh\n[ "$PACKAGES" = installed ] && printf "install ok installed" && exit 0\nexit 1\n' >"$bin/dpkg-query"
# No locale but C.
printf '#!/bin/sh\necho C\necho C.utf8\necho POSIX\n' >"$bin/locale"
for stub in apt-get locale-gen; do printf '#!/bin/sh\necho "%s must not run" >&2\nexit 3\n' "$stub" >"$bin/$stub"; done
chmod +x "$bin"/*

# Each case: the packages | setup.sh's arguments | what its message must
# name | what it must not.
cases=(
  "missing||apt-get install .*libwxgtk3.2-dev;apt-get install .*cmake;apt-get install .*xdg-utils;apt-get install .*clang;locale-gen|"
  "installed||locale-gen|apt-get install"
  "missing|--program|apt-get install .*libwxgtk3.2-dev;apt-get install .*cmake|clang;libgtest-dev;imagemagick;xvfb;locale-gen;de_DE"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r packages args named unnamed <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  out="$(env -i PATH="$bin" PACKAGES="$packages" bash "$top/scripts/setup.sh" $args 2>&1)" || status=$?
  fail() { echo "setup_without_root (packages $packages, setup.sh $args): $1"; echo "--- its output:"; echo "$out"; exit 1; }
  [ "$status" = 1 ] || fail "setup.sh ended with $status, not 1"
  grep -q "not root and has no sudo" <<<"$out" || fail "setup.sh does not say that it has neither root nor sudo"
  IFS=';' read -r -a wanted <<<"$named"
  for w in "${wanted[@]}"; do grep -q -- "$w" <<<"$out" || fail "setup.sh's message does not name \"$w\""; done
  IFS=';' read -r -a unwanted <<<"$unnamed"
  for w in "${unwanted[@]}"; do ! grep -q -- "$w" <<<"$out" || fail "setup.sh's message names \"$w\", which is not needed"; done
  ! grep -q "must not run\|command not found" <<<"$out" || fail "setup.sh tried to install"
done
echo "setup_without_root: setup.sh stops and names at once all an administrator has to do"
