#!/usr/bin/env bash
# Builds the Windows package from Linux, into dist/ (or --out DIR):
#   nivo-configurator-<version>-win64.zip    a portable folder: the programs, the DLLs they load
#                                            (Qt, OpenSSL, Mosquitto, the MinGW runtime), the Qt
#                                            plugins, qt.conf and the licences
#   nivo-configurator-<version>-setup.exe    the installer of that folder (NSIS)
# It installs the Debian packages it needs, builds the Windows dependencies when their cache is
# missing (scripts/windows/build-deps.sh, about 15 minutes on 15 cores; nothing when it is
# there), and cross-builds the programs (Release) in build-package-windows/.
#
# Usage: ./package-windows.sh [--jobs N] [--pin NAME=VERSION]... [--deps-dir DIR] [--out DIR]
#                             [--deps-ready]
#   --jobs and --pin go to build-deps.sh: a cache built with --pin is found with the same --pin
#   (NIVO_WINDOWS_DEPS_PINS="NAME=VERSION ..." gives pins too, for test.sh's windows stage).
#   --deps-dir    a dependency cache built before, taken as it is, whatever its name
#                 (NIVO_WINDOWS_DEPS_DIR names it too); build-deps.sh is not asked
#   --deps-ready  builds nothing: exit status 0 when the dependency cache is built, 1 when not
#                 (saying so, and how to build it)
set -euo pipefail
cd "$(dirname "$0")"

# The dependencies the programs link: name (build-deps.sh's) and their folder in the cache, whose
# bin/ holds the DLLs.
readonly DEPENDENCIES="
qt6-base  qt
openssl   openssl
mosquitto mosquitto
"
# Qt plugins a program that uses Qt Gui loads: the Windows platform and the native style. The
# images it reads and writes are PNG, which Qt Gui reads itself.
readonly QT_PLUGINS=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)
# Start-menu entries of the programs in the package: program | entry | arguments. The
# simulator's is the demo station the window connects to at 127.0.0.1, port 1502 (README).
readonly SHORTCUTS="
nivo-configurator | NIVO Configurator      |
nivo-station-sim  | NIVO Station Simulator | --tcp 127.0.0.1:1502
"
# The window and nivo-cli need Qt for Windows, from the dependency cache (NIVO_WINDOWS_DEPS_DIR
# tells the cross build where it is); the package holds every program the build makes.
readonly WITH_QT=ON
readonly BUILD=build-package-windows
readonly MINGW_TRIPLE=x86_64-w64-mingw32
readonly MINGW_CXX=$MINGW_TRIPLE-g++-posix

fail() {
    echo "package-windows: $*" >&2
    exit 1
}

usage() {
    sed -n '2,20s/^# \{0,1\}//p' "$0"
}

jobs=$(nproc)
out=dist
deps_ready=false
deps_dir=${NIVO_WINDOWS_DEPS_DIR:-}
deps_options=()
for pin in ${NIVO_WINDOWS_DEPS_PINS:-}; do deps_options+=(--pin "$pin"); done
while [[ $# -gt 0 ]]; do
    case "$1" in
        --deps-ready) deps_ready=true ;;
        --jobs) jobs=${2:?--jobs needs a number}; deps_options+=(--jobs "$2"); shift ;;
        --pin) deps_options+=(--pin "${2:?--pin needs NAME=VERSION}"); shift ;;
        --deps-dir) deps_dir=${2:?--deps-dir needs a folder}; shift ;;
        --out) out=${2:?--out needs a folder}; shift ;;
        -h | --help) usage; exit 0 ;;
        *) usage >&2; fail "unknown option '$1'" ;;
    esac
    shift
done
[[ $jobs =~ ^[1-9][0-9]*$ ]] || fail "--jobs wants a whole number above 0, not '$jobs'"

declare -A dep_prefix=()
dep_names=()
only=""
while read -r name prefix; do
    [[ -n $name ]] || continue
    dep_names+=("$name")
    dep_prefix[$name]=$prefix
    only+=${only:+,}$name
done <<<"$DEPENDENCIES"

# The cache's folder: the one given, or the one build-deps.sh names for these versions.
cache_dir() {
    if [[ -n $deps_dir ]]; then
        echo "$deps_dir"
    else
        scripts/windows/build-deps.sh --only "$only" "${deps_options[@]}" --print-dir
    fi
}

# Whether the cache holds every dependency the programs link; if not, says which is missing.
cache_built() {  # folder
    local name
    for name in "${dep_names[@]}"; do
        [[ -f $1/.built/$name ]] || {
            echo "no $name in $1"
            return 1
        }
    done
}

if [[ $deps_ready == true ]]; then
    cache=$(cache_dir)
    missing=$(cache_built "$cache") || {
        echo "the Windows dependencies are not built ($missing):" \
            "./package-windows.sh (or scripts/windows/build-deps.sh) builds them, about 100 CPU-minutes"
        exit 1
    }
    exit 0
fi

echo "== Debian packages"
scripts/install-deps.sh --windows
echo "== Windows dependencies"
if [[ -n $deps_dir ]]; then
    missing=$(cache_built "$deps_dir") || fail "--deps-dir: $missing"
    echo "Taking the Windows dependencies as they are in $deps_dir"
else
    scripts/windows/build-deps.sh --only "$only" "${deps_options[@]}"
fi
cache=$(cache_dir)

echo "== cross build ($BUILD)"
cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DNIVO_WITH_QT="$WITH_QT" -DNIVO_BUILD_TESTS=OFF \
    -DNIVO_BUILD_BENCH=OFF \
    -DNIVO_WINDOWS_DEPS_DIR="$cache" \
    >"$BUILD.configure.log" 2>&1 || {
    cat "$BUILD.configure.log" >&2
    fail "the cross build did not configure"
}
rm -f "$BUILD.configure.log"
cmake --build "$BUILD" -j"$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $BUILD/CMakeCache.txt"
mapfile -t programs <"$BUILD/windows/programs.txt"
[[ ${#programs[@]} -gt 0 ]] || fail "$BUILD/windows/programs.txt names no program"

package=nivo-configurator-$version
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$out/$package-win64
echo "== the portable folder ($stage)"
rm -rf "$stage"
mkdir -p "$stage"
for program in "${programs[@]}"; do
    cp "$program" "$stage/"
    "$MINGW_TRIPLE-strip" "$stage/$(basename "$program")"
done

# The folders the DLLs come from: the dependencies' bin/, then the MinGW runtime of the compiler
# that built the programs.
dll_dirs=()
for name in "${dep_names[@]}"; do dll_dirs+=("$cache/${dep_prefix[$name]}/bin"); done
for runtime in libstdc++-6.dll libwinpthread-1.dll; do
    path=$("$MINGW_CXX" -print-file-name="$runtime")
    [[ -f $path ]] || fail "$MINGW_CXX has no $runtime"
    dll_dirs+=("$(cd "$(dirname "$path")" && pwd)")
done
deployed=$(scripts/windows/deploy-runtime.sh "$stage" "${dll_dirs[@]}" -- "$stage"/*.exe)
if [[ -f $stage/Qt6Gui.dll ]]; then
    plugins=()
    for plugin in "${QT_PLUGINS[@]}"; do
        mkdir -p "$stage/$(dirname "$plugin")"
        cp "$cache/${dep_prefix[qt6-base]}/plugins/$plugin" "$stage/$plugin"
        plugins+=("$stage/$plugin")
    done
    deployed+=$'\n'$(scripts/windows/deploy-runtime.sh "$stage" "${dll_dirs[@]}" -- "${plugins[@]}")
fi
if [[ -f $stage/Qt6Core.dll ]]; then
    # Qt takes its plugins from the programs' folder and nowhere else: without this it would also
    # look in a "plugins" folder beside the one the programs are in.
    printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\n' >"$stage/qt.conf"
fi

# The licences: the program's own, each dependency's whose DLLs are in, and the MinGW runtime's
# (the copyright file of the Debian package each of its DLLs comes from).
mkdir -p "$stage/licenses/nivo-configurator"
cp packaging/copyright "$stage/licenses/nivo-configurator/"
while IFS= read -r dll; do
    [[ -n $dll ]] || continue
    for dep in "${dep_names[@]}"; do
        [[ -e $cache/${dep_prefix[$dep]}/bin/$dll ]] || continue
        [[ -d $stage/licenses/$dep ]] || cp -r "$cache/licenses/$dep" "$stage/licenses/"
        continue 2
    done
    for dir in "${dll_dirs[@]}"; do
        [[ -e $dir/$dll ]] || continue
        deb=$(dpkg -S "$(realpath "$dir/$dll")" | cut -d: -f1)
        mkdir -p "$stage/licenses/$deb"
        cp -L "/usr/share/doc/$deb/copyright" "$stage/licenses/$deb/"
        continue 2
    done
    fail "no licence found for $dll"
done <<<"$deployed"

echo "== $package-win64.zip"
rm -f "$out/$package-win64.zip"
(cd "$out" && zip -q -r -X "$package-win64.zip" "$package-win64")

echo "== $package-setup.exe"
files_nsh=$BUILD/windows/installer-files.nsh
scripts/windows/installer-files.sh "$stage" "$SHORTCUTS" >"$files_nsh"
size_kb=$(du -s --apparent-size --block-size=1024 "$stage" | cut -f1)
makensis -V2 -WX -NOCD -DDEFINES="$PWD/$BUILD/windows/installer-defines.nsh" \
    -DFILES="$PWD/$files_nsh" -DOUTFILE="$out/$package-setup.exe" -DSIZE_KB="$size_kb" \
    packaging/windows/installer.nsi
echo "Windows package: $out/$package-win64.zip, $out/$package-setup.exe"
