#!/usr/bin/env bash
# Builds the Debian package and leaves nivo-configurator_<version>_<arch>.deb in this folder.
# Installs the Debian packages the build needs when they are missing (see scripts/install-deps.sh),
# and shares the release build tree with ./run.sh. Install the result with
#   sudo apt install ./nivo-configurator_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build-release
scripts/install-deps.sh --package
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DNIVO_BUILD_TESTS=OFF \
    -DNIVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
deb=nivo-configurator_${version}_$(dpkg --print-architecture).deb
cp "$build_dir/$deb" .
echo "$PWD/$deb"
