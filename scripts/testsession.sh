#!/bin/sh
# Runs a command the way a user's desktop would have it: private XDG folders, a real X server
# (Xvfb), a private D-Bus session and gnome-keyring's Secret Service, unlocked.
set -eu
session_root=$(mktemp -d "${TMPDIR:-/tmp}/mirovo-session-XXXXXX")
trap 'rm -rf "$session_root"' EXIT
mkdir -p "$session_root/data" "$session_root/config" "$session_root/cache" "$session_root/runtime"
chmod 700 "$session_root/runtime"
export XDG_DATA_HOME="$session_root/data" XDG_CONFIG_HOME="$session_root/config"
export XDG_CACHE_HOME="$session_root/cache" XDG_RUNTIME_DIR="$session_root/runtime"
export QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

# Read only by sanitizer builds: a leak, a memory fault or undefined behaviour ends the process
# with an error. The suppressions name the few leaks of libraries the program does not own.
suppressions="$(cd "$(dirname "$0")/.." && pwd)/tests/sanitizer/lsan.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:print_stacktrace=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$suppressions:print_suppressions=0}"

# The inner shell unlocks a throwaway login keyring, then runs the command given to us.
inner='echo "mirovo-test-session" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"'
xvfb-run -a -s "-screen 0 1600x900x24 -nolisten tcp" dbus-run-session -- sh -c "$inner" sh "$@"
