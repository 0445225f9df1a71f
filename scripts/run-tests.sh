#!/bin/sh
# Installs what is missing, builds everything and runs the whole test suite headless: a real X
# server, a private D-Bus session with an unlocked gnome-keyring, private XDG folders. Exits
# non-zero when anything fails.
set -eu
. "$(dirname "$0")/common.sh"

# shellcheck disable=SC2086
install_missing $build_packages $test_packages
configure_and_build "$repo_root/build-tests" -DMIROVO_BUILD_TESTS=ON -DMIROVO_BUILD_BENCH=ON
# The fuzzers need clang's libFuzzer and are a build of their own.
configure_and_build "$repo_root/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DMIROVO_FUZZ=ON -DMIROVO_BUILD_TESTS=OFF -DMIROVO_BUILD_BENCH=OFF
# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
configure_and_build "$repo_root/build-asan" -DMIROVO_SANITIZE=ON -DMIROVO_BUILD_TESTS=ON -DMIROVO_BUILD_BENCH=OFF

status=0
"$repo_root/scripts/testsession.sh" ctest --test-dir "$repo_root/build-tests" --output-on-failure -j"$test_jobs" || status=1
"$repo_root/scripts/testsession.sh" ctest --test-dir "$repo_root/build-fuzz" --output-on-failure -j"$jobs" || status=1
"$repo_root/scripts/testsession.sh" ctest --test-dir "$repo_root/build-asan" --output-on-failure -j"$test_jobs" || status=1
exit $status
