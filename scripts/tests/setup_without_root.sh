#!/usr/bin/env bash
# setup.sh as a user who is not root and has no sudo, on a machine that
# lacks the packages: it must stop, say so, and name the packages to install
# by hand (rather than fail with "sudo: command not found"). The user, the
# package database and the locales are stand-ins on a PATH without sudo.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="$(mktemp -d)"
trap 'rm -rf "$bin"' EXIT
for tool in bash grep sed cat tee; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\nexit 1\n' >"$bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$bin/locale"
for stub in apt-get locale-gen; do printf '#!/bin/sh\necho "%s must not run" >&2\nexit 3\n' "$stub" >"$bin/$stub"; done
chmod +x "$bin"/*

status=0
out="$(env -i PATH="$bin" bash "$top/scripts/setup.sh" 2>&1)" || status=$?
fail() { echo "setup_without_root: $1"; echo "--- its output:"; echo "$out"; exit 1; }
[ "$status" = 1 ] || fail "setup.sh ended with $status, not 1"
grep -q "not root and has no sudo" <<<"$out" || fail "setup.sh does not say that it has neither root nor sudo"
for package in libwxgtk3.2-dev cmake xdg-utils; do
  grep -q "apt-get install .*$package" <<<"$out" || fail "setup.sh does not name $package to install by hand"
done
! grep -q "must not run\|command not found" <<<"$out" || fail "setup.sh tried to install"
echo "setup_without_root: setup.sh stops and names the packages"
