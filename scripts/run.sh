#!/usr/bin/env bash
# Sets everything up, builds, and starts the app (under Xvfb when there is no display).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
BUILD_DIR=${KVX_BUILD_DIR:-build}
app="$BUILD_DIR/host/korvanex"
if [ ! -x "$app" ]; then
  echo "Built: host commands (try: $BUILD_DIR/host/commands/hostcmd path_exists '{\"path\":\"/\"}')."
  echo "The desktop window is not built yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the app under Xvfb (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$app"
fi
exec "$app"
