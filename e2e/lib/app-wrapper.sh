#!/bin/sh
# Started by WebKitWebDriver in place of the app: records when the app starts, runs the real app
# with the driver's arguments, and records its exit status for the test.
if [ -n "$KVX_START_FILE" ]; then date +%s%N > "$KVX_START_FILE"; fi
"$KVX_APP_BINARY" "$@"
status=$?
if [ -n "$KVX_EXIT_FILE" ]; then echo "$status" > "$KVX_EXIT_FILE"; fi
exit "$status"
