#!/bin/sh
# Makes the Debian package from a built tree, checks what it holds and declares, and starts the
# executable it installs. Usage: check-deb.sh <build dir> <version>
set -eu
build_dir=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/mirovo-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb="$work/out/mirovo-player_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

[ "$(dpkg-deb -f "$deb" Package)" = mirovo-player ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
# Found in the executable by dpkg-shlibdeps, and loaded only at run time.
for package in libvlc5 libqt6widgets6 libqt6keychain1 vlc-plugin-base vlc-plugin-video-output libsecret-1-0; do
    echo "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package: $depends"
done

contents=$(dpkg-deb -c "$deb")
for path in usr/bin/mirovo-player usr/share/applications/app.mirovo.Player.desktop \
    usr/share/icons/hicolor/scalable/apps/app.mirovo.Player.svg usr/share/metainfo/app.mirovo.Player.metainfo.xml; do
    echo "$contents" | grep -q " \./$path\$" || fail "the package lacks /$path"
done

dpkg-deb -x "$deb" "$work/root"
printed=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/mirovo-player" --version) || fail "--version failed"
[ "$printed" = "Mirovo Player $version" ] || fail "--version printed: $printed"
echo "mirovo-player_${version}: contents, dependencies and --version as expected"
