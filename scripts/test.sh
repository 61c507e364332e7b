#!/usr/bin/env bash
# Sets everything up, then runs every suite: host and shell unit tests (CTest), page unit tests
# (Vitest) and the end-to-end tests of the real app. Ends with one line "N passed, N failed".
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }
# The program users run, built without test hooks: the end-to-end suite checks that it refuses them.
bash scripts/setup.sh --release || { echo "release build failed"; echo "0 passed, 1 failed"; exit 1; }

BUILD_DIR=${KVX_BUILD_DIR:-build}
results="$BUILD_DIR/test-results"
rm -rf "$results"; mkdir -p "$results"
status=0

echo "== CTest =="
ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --output-junit "$top/$results/ctest.xml" || status=1

echo "== Type check and lint of the page =="
if (cd frontend && npx tsc --noEmit -p tsconfig.json && npx eslint .); then
  echo "static 1 0" > "$results/static.txt"
else
  echo "static 0 1" > "$results/static.txt"; status=1
fi

echo "== Vitest =="
(cd frontend && npx vitest run --reporter=default --reporter=json --outputFile.json="$top/$results/vitest.json") || status=1

if [ -d e2e/tests ]; then
  echo "== End to end =="
  xvfb=()
  if [ -z "${DISPLAY:-}" ]; then xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
  (cd e2e && KVX_BUILD_DIR="$top/$BUILD_DIR" KVX_RELEASE_APP="$top/${KVX_RELEASE_BUILD_DIR:-build-release}/host/korvanex" GSETTINGS_BACKEND=memory "${xvfb[@]}" node --test --test-concurrency=1 --test-timeout=300000 \
     --test-reporter=spec --test-reporter-destination=stdout \
     --test-reporter=tap --test-reporter-destination="$top/$results/e2e.tap" tests/) || status=1
fi

node scripts/summarize.mjs "$results" || status=1
exit $status
