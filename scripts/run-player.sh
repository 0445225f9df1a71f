#!/bin/sh
# Installs what is missing, builds the player and starts it.
set -eu
. "$(dirname "$0")/common.sh"

# shellcheck disable=SC2086
install_missing $build_packages
configure_and_build "$repo_root/build" -DMIROVO_BUILD_TESTS=OFF -DMIROVO_BUILD_BENCH=OFF
exec "$repo_root/build/mirovo-player"
