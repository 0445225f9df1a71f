#!/bin/sh
# Runs clang-tidy with the repository's .clang-tidy over the product code (core theme providers
# sources player ui app), with the compile commands of a configured build tree. Exits non-zero on
# any finding.
#
#   scripts/run-clang-tidy.sh [-j jobs] [build-dir]    (defaults: 2 jobs, build-tests)
set -eu

jobs=2
if [ "${1:-}" = "-j" ]; then
    jobs=$2
    shift 2
fi
repo_root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$repo_root/build-tests}

if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "no compile_commands.json in $build_dir: configure it with cmake first" >&2
    exit 2
fi
runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$runner" ] || [ -z "$tidy" ]; then
    echo "clang-tidy and run-clang-tidy are needed (Debian package clang-tidy)" >&2
    exit 2
fi

# The compile commands name the sources by the path CMake was given, which may differ from this
# one by links; only files directly in the product's folders count, not tests or generated code.
source_dir=$(sed -n 's/^MirovoPlayer_SOURCE_DIR:STATIC=//p' "$build_dir/CMakeCache.txt")
escaped=$(printf '%s' "$source_dir" | sed 's/[][\.*^$+?(){}|]/\\&/g')
exec "$runner" -quiet -j "$jobs" -clang-tidy-binary "$tidy" -p "$build_dir" \
    "^$escaped/(core|theme|providers|sources|player|ui|app)/[^/]*\.cpp\$"
