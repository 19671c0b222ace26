#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# `install-deps.sh windows` also installs scripts/packages-windows.txt (the mingw-w64
# cross compilers and wine, 64- and 32-bit) and the ja_JP.UTF-8 locale the Windows tests run
# under. Quiet and quick when everything is there already; uses sudo when not root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

lists=("$here/packages.txt")
if [ "${1:-}" = windows ]; then
  lists+=("$here/packages-windows.txt")
  # wine32 is an i386 package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
fi

mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Under LC_ALL=ja_JP.UTF-8 wine runs with ANSI code page 932.
if [ "${1:-}" = windows ] && ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  echo "making the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
