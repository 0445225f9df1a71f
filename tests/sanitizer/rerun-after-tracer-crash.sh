#!/bin/sh
# Runs one test of the sanitizer build. Now and then, under load, LeakSanitizer's own thread
# walker crashes at a test's exit ("Tracer caught signal 11"): it reads a dynamic-TLS range of
# the main thread with a bogus start, before it has checked anything. That is the sanitizer
# runtime failing, not a finding about the program, so such a run, and only such a run, is
# repeated once. Every other failure, a leak report included, fails at once.
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
"$@" >"$output" 2>&1 || status=$?
cat "$output"
if [ "$status" -ne 0 ] && grep -q "Tracer caught signal" "$output" \
    && grep -q "LeakSanitizer has encountered a fatal error" "$output"; then
    echo "The leak checker itself crashed at exit; running the test once more."
    status=0
    "$@" || status=$?
fi
exit "$status"
