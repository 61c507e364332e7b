#!/usr/bin/env bash
# Sets up what changed, builds the program users run (no test hooks, its own build folder) and starts it
# (under Xvfb when there is no display).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh --release
app="${KVX_RELEASE_BUILD_DIR:-build-release}/host/korvanex"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the app under Xvfb (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$app"
fi
exec "$app"
