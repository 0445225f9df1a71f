#!/bin/sh
# Builds one target of the given build tree and passes only if the compiler refused it for the
# reason named: a header it could not find. Any other failure, or a success, fails the check.
set -u
build_dir=$1 target=$2 missing_header=$3
output=$(cmake --build "$build_dir" --target "$target" 2>&1)
status=$?
echo "$output"
if [ "$status" -eq 0 ]; then
    echo "FAIL: $target compiled, but it must not reach $missing_header"
    exit 1
fi
if ! echo "$output" | grep -q "$missing_header: No such file or directory"; then
    echo "FAIL: $target did not fail for the missing $missing_header"
    exit 1
fi
echo "PASS: $target cannot include $missing_header"
