#!/usr/bin/env bash
# Renders the window program under a virtual X server (Xvfb) and saves a picture of its
# window: scripts/screenshot.sh [build folder] [output png].
# Needs xvfb-run, xdotool and ImageMagick's import (scripts/packages.txt installs them).
set -euo pipefail
build="${1:-build}"
out="${2:-docs/screenshot.png}"
program="$build/bin/lzhdemo"
if [ ! -x "$program" ]; then
  echo "no program at $program; build it first" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"

if [ "${SCREENSHOT_INSIDE_X:-}" != 1 ]; then
  # Run this script again inside a fresh virtual display of a common desktop size.
  exec env SCREENSHOT_INSIDE_X=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Form1$' | head -n 1)
# Let the first paint reach the X server before taking the picture.
sleep 1
import -window "$window" "$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
