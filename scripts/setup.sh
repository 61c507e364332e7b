#!/usr/bin/env bash
# Installs what the build needs on a Debian machine and builds what changed since the last run.
#   bash scripts/setup.sh            the test build in build/ (test hooks compiled in, unit tests)
#   bash scripts/setup.sh --release  the program users run, in build-release/ (no test hooks, no tests)
# Safe to re-run: packages are installed when missing, page packages when the lock file changed, the page
# is built when its sources changed, and the host build is incremental.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mode=test
[ "${1:-}" = "--release" ] && mode=release

APT_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libbrotli-dev brotli
  nlohmann-json3-dev libssl-dev googletest libgtest-dev libgmock-dev libcpp-httplib-dev openssl
  xvfb xauth webkit2gtk-driver nodejs npm python3 curl libx11-dev libxdamage-dev libxtst-dev
)
# One query for all packages; a package dpkg does not know is missing too.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${APT_PACKAGES[@]}" 2>/dev/null \
  | awk '$NF == "installed" { print $1 }' || true)
missing=()
for p in "${APT_PACKAGES[@]}"; do
  grep -qx "$p" <<<"$installed" || missing+=("$p")
done
# A Node.js that did not come from Debian (for example in /usr/local) also counts.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  kept=()
  for p in "${missing[@]+"${missing[@]}"}"; do [[ "$p" == nodejs || "$p" == npm ]] || kept+=("$p"); done
  missing=("${kept[@]+"${kept[@]}"}")
fi
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# npm ci when the lock file differs from the one the installed packages came from.
page_packages_changed=0
npm_ci() {
  local dir=$1 stamp="$1/node_modules/.kvx-lock.sha256" sum
  [ -f "$dir/package-lock.json" ] || return 0
  sum=$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sum" ]; then return 0; fi
  echo "[setup] installing packages of $dir"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$sum" >"$stamp"
  [ "$dir" = frontend ] && page_packages_changed=1
  return 0
}
npm_ci frontend
[ "$mode" = test ] && npm_ci e2e

# The page is built when a source or configuration file is newer than the last build.
stamp=frontend/dist/.kvx-built
if [ "$page_packages_changed" = 1 ] || [ ! -f "$stamp" ] || [ -n "$(find frontend \
    \( -path frontend/node_modules -o -path frontend/dist -o -path frontend/tests \) -prune -o \
    -type f -newer "$stamp" -print -quit)" ]; then
  echo "[setup] building the page"
  (cd frontend && npm run --silent build)
  touch "$stamp"
fi

if [ "$mode" = release ]; then
  BUILD_DIR=${KVX_RELEASE_BUILD_DIR:-build-release}
  flags=(-DKVX_TEST_HOOKS=OFF -DKVX_BUILD_TESTS=OFF)
  targets=(--target korvanex)
else
  BUILD_DIR=${KVX_BUILD_DIR:-build}
  flags=(-DKVX_TEST_HOOKS=ON -DKVX_BUILD_TESTS=ON)
  targets=()
fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  echo "[setup] configuring the host build in $BUILD_DIR"
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release "${flags[@]}" >/dev/null
fi
echo "[setup] building the host ($BUILD_DIR)"
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]+"${targets[@]}"}"
