#!/usr/bin/env bash
# Starts the window program from its build folder (under xvfb-run when there is no display).
set -euo pipefail
bin="${1:-build}/bin"
if [ ! -x "$bin/lzhdemo" ]; then
  echo "The window program is not there yet ($bin/lzhdemo); the build made: $(ls "$bin" | tr '\n' ' ')"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting under xvfb-run"
  exec xvfb-run -a "$bin/lzhdemo"
fi
exec "$bin/lzhdemo"
