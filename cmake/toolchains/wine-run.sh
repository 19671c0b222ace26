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
# Without wine's preloader (Debian ships none) nothing reserves the address 0x7ffe0000 that
# wine must map its shared user data at before the program starts. The loader is linked at
# 0x7d000000 and the kernel puts the start of its heap up to 1 GB above that at random, so
# about one start in 5,000 finds its heap over 0x7ffe0000 and wine exits with 1 before the
# program runs ("failed to map the shared user data: c0000018", silent under WINEDEBUG=-all),
# which across the Windows suite's 1,200 starts failed about one run in five. Without
# address randomization the heap starts right after the loader, far below. The setting is
# inherited, so it covers the programs the tests start too. Where it cannot be set, wine
# runs as before.
run=("$loader")
setarch -R true 2>/dev/null && run=(setarch -R "$loader")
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
      "${run[@]}" wineboot --init >/dev/null 2>&1 || true
      # Windows without a display (the null driver) and no crash dialog: tests run headless.
      "${run[@]}" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      "${run[@]}" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >/dev/null 2>&1
      "${loader%/*}/wineserver" -w 2>/dev/null || true
      touch "$WINEPREFIX/.ready"
    fi
  ) 9>"$build/wine-prefix.lock"
fi
exec "${run[@]}" "$program" "${@:2}"
