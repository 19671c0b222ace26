#!/usr/bin/env bash
# Renders the window program under a virtual X server (Xvfb) and saves a picture of its
# window: scripts/screenshot.sh [build folder] [output png].
# The program runs from a copy in the neutral folder /tmp/lzhdemo (the report names the
# archive's path, which must not show where the build lives). When the archiver library is
# beside the program, the picture shows the window after packing the sample folder AAA
# (button 2, folder chooser confirmed as it opens); without it, the window as it starts. Needs xvfb-run, xdotool and ImageMagick's import
# (scripts/packages.txt installs them).
set -euo pipefail
build="${1:-build}"
out="${2:-docs/screenshot.png}"
bin="$build/bin"
if [ ! -x "$bin/lzhdemo" ]; then
  echo "no program at $bin/lzhdemo; build it first" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"

if [ "${SCREENSHOT_INSIDE_X:-}" != 1 ]; then
  # Run this script again inside a fresh virtual display of a common desktop size.
  exec env SCREENSHOT_INSIDE_X=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

# The copy: the program, the libraries it loads from its own folder, the sample folder. A
# /tmp/lzhdemo that this script did not make is left alone.
demo=/tmp/lzhdemo
marker="$demo/.made-by-screenshot"
if [ -e "$demo" ] && [ ! -e "$marker" ]; then
  echo "$demo exists and was not made by this script; move it away first" >&2
  exit 1
fi
rm -rf "$demo"
mkdir -p "$demo"
touch "$marker"
cp -a "$bin/lzhdemo" "$bin/AAA" "$bin/libplatform.so" "$demo/"
if compgen -G "$bin/libunlha32.so*" >/dev/null; then
  cp -a "$bin"/libunlha32.so* "$demo/"
fi

unset QT_QPA_PLATFORM
cd "$demo"
./lzhdemo &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$demo"' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
sleep 1

if [ -e libunlha32.so ]; then
  # Button 2 sits at 40,30 (120 x 25) in the window; the folder chooser opens in AAA and
  # Enter confirms that folder. The command replaces TEST_B/TestB.LZH beside the program.
  archive=TEST_B/TestB.LZH
  rm -f "$archive"
  xdotool mousemove --window "$window" 100 42 click 1
  timeout 20 xdotool search --sync --onlyvisible --name '^Find Directory$' >/dev/null
  sleep 0.5
  xdotool key Return
  for _ in $(seq 100); do
    [ -e "$archive" ] && break
    sleep 0.1
  done
  shows="after packing AAA into $archive"
else
  shows="as it starts (no archiver library beside it)"
fi

# Let the last paint reach the X server before taking the picture.
sleep 1
import -window "$window" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out")): the window $shows"
