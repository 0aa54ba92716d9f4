#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, and only those that
# are missing. As root apt-get runs directly, otherwise through sudo; with neither, the script
# names the missing packages and stops.
set -euo pipefail

packages=(
    cmake g++ make
    qt6-base-dev qt6-serialport-dev
    libgtest-dev
    xvfb xauth
    fonts-urw-base35 fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
)
if [[ "${1:-}" == "--tests" ]]; then
    # independent Modbus peers for the interoperability tests, clang for the fuzz targets and
    # clang-format for the source check
    packages+=(python3 python3-pymodbus python3-serial-asyncio mbpoll socat clang libclang-rt-14-dev clang-format)
    # readelf, for the check that nivo-cli needs no QtGui or QtWidgets
    packages+=(binutils)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Cannot install the missing Debian packages without root or sudo: as root, run" \
        "'apt-get install ${missing[*]}', then run this again." >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
