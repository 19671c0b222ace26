#!/usr/bin/env bash
# Renders the Windows window program under wine in a virtual X server (Xvfb) and saves a
# picture of it: scripts/screenshot-windows.sh [build folder] [output png].
# The program runs from a copy in C:\lzhdemo of a wine prefix of its own (so the report
# shows no build path), inside a wine desktop (`explorer /desktop`), which draws the caption
# bar that wine leaves out with no window manager. 'MS UI Gothic', which wine's font link
# for Tahoma lists first for Japanese, is replaced by Noto Sans CJK JP, so every caption has
# its glyphs; Marlett (fonts-wine) draws the caption's close button. When the archiver library
# is beside the program, the picture shows the window after packing AAA\readme.txt with the
# first button, the file's path typed into the file dialog as a user would; without it, the
# window as it starts. The click goes to Button1's place on the 480 x 400 wine desktop, where
# Form1 sits centred; the keys go to the dialog that has the focus. Needs wine, xvfb-run,
# xdotool and ImageMagick. The picture is Form1 with its frame and caption.
set -euo pipefail
build="${1:-build-windows}"
out="${2:-docs/screenshot-windows.png}"
bin="$build/bin"
if [ ! -f "$bin/lzhdemo.exe" ]; then
  echo "no program at $bin/lzhdemo.exe; build it first (make PRESET=windows build)" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
build="$(cd "$build" && pwd)"

if [ "${SCREENSHOT_INSIDE_X:-}" != 1 ]; then
  exec env SCREENSHOT_INSIDE_X=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

loader=/usr/lib/wine/wine64
[ -x "$loader" ] || loader=$(command -v wine64 || command -v wine)
export WINEPREFIX="$build/wine-prefix-screenshot"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=ja_JP.UTF-8
if [ ! -f "$WINEPREFIX/.ready" ]; then
  "$loader" wineboot --init >/dev/null 2>&1 || true
  "$loader" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' \
    /d 'Noto Sans CJK JP' /f >/dev/null 2>&1
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  "${loader%/*}/wineserver" -w 2>/dev/null || true
  touch "$WINEPREFIX/.ready"
fi

demo="$WINEPREFIX/drive_c/lzhdemo"
rm -rf "$demo"
mkdir -p "$demo"
cp -a "$bin/lzhdemo.exe" "$bin/AAA" "$demo/"
# The libraries, and the stub the library's s command copies (the fourth button).
for file in "$bin"/*.dll "$bin"/*.DLL "$bin"/lzhsfx.exe; do
  [ -e "$file" ] && cp -a "$file" "$demo/"
done

"$loader" explorer /desktop=lzhdemo,480x400 'C:\lzhdemo\lzhdemo.exe' &
trap '"${loader%/*}/wineserver" -k 2>/dev/null || true' EXIT
desktop=$(timeout 30 xdotool search --sync --onlyvisible --name 'lzhdemo' | head -n 1)
sleep 3

if compgen -G "$demo/[Uu][Nn][Ll][Hh][Aa]32.[Dd][Ll][Ll]" >/dev/null; then
  archive="$demo/TEST_A/TestA.LZH"
  xdotool mousemove --window "$desktop" 173 79 click 1
  sleep 3
  xdotool type --delay 20 'C:\lzhdemo\AAA\readme.txt'
  xdotool key Return
  for _ in $(seq 100); do
    [ -e "$archive" ] && break
    sleep 0.1
  done
  if [ ! -e "$archive" ]; then
    import -window "$desktop" "${out%.png}-failed.png"
    echo "the first button wrote no TEST_A\\TestA.LZH; ${out%.png}-failed.png shows why" >&2
    exit 1
  fi
  shows="after packing AAA\\readme.txt (typed into the file dialog) into TEST_A\\TestA.LZH"
else
  shows="as it starts (no archiver library beside it)"
fi

sleep 1
# The window with its frame: the desktop's plain background trimmed away.
import -window "$desktop" png:- | convert - -trim +repage "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out")): the window $shows"
