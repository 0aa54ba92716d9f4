#!/usr/bin/env bash
# The Debian package, built from an existing build tree (no second build of the programs):
# lintian finds no error, the menu entry and the metainfo validate, the icon is there at every
# size, the version is the project's everywhere, the file list is exactly the table below, and
# the programs run from the unpacked package alone.
# Usage: package_check.sh BUILD_DIR
set -euo pipefail
build=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Every file the package installs (directories aside). A new program adds its binary and its
# manual page here.
expected_files="\
/usr/bin/nivo-cli
/usr/bin/nivo-configurator
/usr/bin/nivo-station-sim
/usr/share/applications/org.nivo.Configurator.desktop
/usr/share/doc/nivo-configurator/changelog.gz
/usr/share/doc/nivo-configurator/copyright
/usr/share/icons/hicolor/128x128/apps/org.nivo.Configurator.png
/usr/share/icons/hicolor/256x256/apps/org.nivo.Configurator.png
/usr/share/icons/hicolor/48x48/apps/org.nivo.Configurator.png
/usr/share/icons/hicolor/scalable/apps/org.nivo.Configurator.svg
/usr/share/man/man1/nivo-cli.1.gz
/usr/share/man/man1/nivo-configurator.1.gz
/usr/share/man/man1/nivo-station-sim.1.gz
/usr/share/metainfo/org.nivo.Configurator.metainfo.xml"
app_id=org.nivo.Configurator
icon_sizes="48 128 256"
# How long the unpacked program may take to show its main window on a display of its own (a
# program that can't find a library or plugin, crashes while building its window or hangs before
# its event loop never shows it), polled every tenth of a second.
window_seconds=20
window_polls=$((window_seconds * 10))

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
cmake --build "$build" --target package
deb=$build/nivo-configurator_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { echo "no package $deb" >&2; exit 1; }
echo "package: $deb"

echo "-- lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

root=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$root" "$out"' EXIT
dpkg-deb -x "$deb" "$root"

echo "-- file list"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' | sort)
if [[ $files != "$expected_files" ]]; then
    fail "the package's files differ from the table:
$(diff <(echo "$expected_files") <(echo "$files") || true)"
fi

echo "-- menu entry, metainfo, icon"
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[[ $icon == "$app_id" ]] || fail "the menu entry's icon is '$icon', not $app_id"
for size in $icon_sizes; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
    # A PNG's width and height: the two big-endian words after the IHDR tag.
    dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null | awk '{ print $3*256+$4 "x" $7*256+$8 }') ||
        dims=missing
    [[ $dims == "${size}x${size}" ]] || fail "$png is '$dims', not ${size}x${size}"
done
[[ -s $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon"

echo "-- one version everywhere: $version"
deb_version=$(dpkg-deb -f "$deb" Version)
[[ $deb_version == "$version" ]] || fail "package version $deb_version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    zcat "$page" | grep -q "^\.TH .* \"$(basename "$page" .1.gz) $version\"" ||
        fail "$(basename "$page") does not name version $version"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6serialport6 "libmosquitto1 (>= 2.0)" fonts-noto-color-emoji \
    fonts-symbola fonts-urw-base35 fonts-dejavu-core; do
    [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
# The charts are the program's own, drawn with QPainter: Qt Charts (and the OpenGL module it
# brought along) is no dependency.
for unwanted in libqt6charts6 libqt6opengl6; do
    [[ $depends != *"$unwanted"* ]] || fail "Depends names $unwanted: $depends"
done

echo "-- the unpacked programs, away from the build tree"
for program in "$root"/usr/bin/*; do
    if readelf -d "$program" | grep -qE 'RPATH|RUNPATH'; then
        fail "$(basename "$program") carries a library path: $(readelf -d "$program" | grep -E 'RPATH|RUNPATH')"
    fi
    missing=$(ldd "$program" | grep 'not found' || true)
    [[ -z $missing ]] || fail "$(basename "$program") misses libraries: $missing"
done
help=$(cd "$root" && env -i PATH=/usr/bin:/bin "$root/usr/bin/nivo-station-sim" --help) ||
    fail "nivo-station-sim --help failed"
[[ $help == "Usage: nivo-station-sim"* ]] || fail "nivo-station-sim --help printed: $help"
help=$(cd "$root" && env -i PATH=/usr/bin:/bin "$root/usr/bin/nivo-cli" --help) ||
    fail "nivo-cli --help failed"
[[ $help == *"nivo-cli"* ]] || fail "nivo-cli --help printed: $help"
# The program reached its event loop when its main window exists on the display: xwininfo
# lists it by its title. Then it is ended.
shown=$(cd "$root" && env -i PATH=/usr/bin:/bin HOME="$root" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s '-screen 0 1920x1080x24' bash -c '
        "$1" >"$2" 2>&1 &
        program=$!
        for ((i = 0; i < $3; i++)); do
            if xwininfo -root -tree | grep -q "\"NIVO Configurator"; then
                echo window
                break
            fi
            kill -0 "$program" 2>/dev/null || { echo ended; break; }
            sleep 0.1
        done
        kill "$program" 2>/dev/null
        wait "$program" 2>/dev/null || true' _ "$root/usr/bin/nivo-configurator" "$out" \
    "$window_polls") || true
if [[ $shown != window ]]; then
    fail "nivo-configurator showed no window within $window_seconds s (${shown:-still starting}): $(<"$out")"
fi

((failures == 0)) && echo "package: all checks pass"
exit $((failures != 0))
