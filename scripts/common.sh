# Shared by the two set-up commands: install what is missing from Debian's packages, then build.
# Sourced, not run.

repo_root=$(cd "$(dirname "$0")/.." && pwd)

# The processors we may use: nproc counts those of our affinity (taskset, cpusets), but not the
# CPU quota of a container's cgroup, which is what a CI runner on a large host usually gets.
usable_cpus() {
    cpus=$(nproc 2>/dev/null || echo 2)
    quota=max
    if [ -r /sys/fs/cgroup/cpu.max ]; then
        read -r quota period </sys/fs/cgroup/cpu.max
    elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
        quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
        period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
    fi
    if [ "$quota" != max ] && [ "$quota" -gt 0 ]; then
        allowed=$(((quota + period - 1) / period))
        [ "$allowed" -lt "$cpus" ] && cpus=$allowed
    fi
    echo "$cpus"
}
jobs=$(usable_cpus)
# Most tests wait for real time rather than compute: one run more than there are processors lets
# the soak lane wait beside the desktop tests and the quick tests even on two cores.
test_jobs=$((jobs + 1))

build_packages="g++ cmake make pkgconf qt6-base-dev libvlc-dev libvlc-bin vlc-plugin-base
    vlc-plugin-video-output qtkeychain-qt6-dev libsecret-1-0 libsqlite3-dev tzdata zlib1g-dev liblzma-dev
    libgl1-mesa-dri fonts-dejavu-core"
# Never dbus-x11: with it a plain xvfb-run starts a bus of its own and the keyring prompts on the
# virtual screen.
# qt6-tools-dev and qt6-l10n-tools: lupdate, for the test that the translation template is current.
test_packages="xvfb xauth x11-utils dbus gnome-keyring ffmpeg openssl libbenchmark-dev clang libclang-rt-dev
    qt6-tools-dev qt6-l10n-tools clang-format git desktop-file-utils appstream dpkg-dev ccache"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

install_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        as_root apt-get update -qq
        # shellcheck disable=SC2086
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends $missing
    fi
}

configure_and_build() {
    build_dir=$1
    shift
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$build_dir" -j"$jobs"
}
