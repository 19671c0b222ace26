#!/usr/bin/env bash
# wine-run.sh PROGRAM [ARGUMENT...]: runs a Windows program of a build folder under wine.
# The wine prefix lives in the build folder (<build>/wine-prefix, made on first use, under a
# lock, since CTest starts many programs at once), never in ~/.wine. The locale is Japanese
# (ANSI code page 932) unless LZH_WINE_LOCALE names another, e.g. C.UTF-8 for 1252.
set -euo pipefail
program=$(readlink -f "$1")
build=$(dirname "$program")
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do
  build=$(dirname "$build")
done
[ "$build" != / ] || { echo "wine-run.sh: $1 is not inside a build folder" >&2; exit 2; }

loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=${WINEDEBUG:--all}
# No installer dialogs for the .NET and HTML runtimes, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export LC_ALL=${LZH_WINE_LOCALE:-ja_JP.UTF-8}
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ready" ]; then
      "$loader" wineboot --init >/dev/null 2>&1 || true
      # Windows without a display (the null driver) and no crash dialog: tests run headless.
      "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1
      "${loader%/*}/wineserver" -w 2>/dev/null || true
      touch "$WINEPREFIX/.ready"
    fi
  ) 9>"$build/wine-prefix.lock"
fi
exec "$loader" "$program" "${@:2}"
