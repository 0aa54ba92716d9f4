#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, and only those that
# are missing. --package adds what building the Debian package needs, --tests that and what
# the tests need, --windows that and what the Windows cross build and its tests under Wine
# need. As root apt-get runs directly, otherwise through sudo; with neither, the script
# names the missing packages and stops.
set -euo pipefail

packages=(
    cmake g++ make
    qt6-base-dev qt6-serialport-dev
    libgtest-dev
    xvfb xauth
    fonts-urw-base35 fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
    librsvg2-bin  # rsvg-convert renders the program's icon at the sizes the window and menu use
    libmosquitto-dev  # nivo-cli's MQTT client
)
case "${1:-}" in
    --tests | --package | --windows)
        # building the Debian package: dpkg-shlibdeps for its Depends, file for CPack's strip
        packages+=(dpkg-dev file)
        ;;
esac
if [[ "${1:-}" == "--tests" || "${1:-}" == "--windows" ]]; then
    # independent Modbus peers for the interoperability tests, clang for the fuzz targets and
    # clang-format for the source check
    packages+=(python3 python3-pymodbus python3-serial-asyncio mbpoll socat clang libclang-rt-14-dev clang-format)
    # recorded files read back with pandas; a decimal-comma locale built from the locale sources
    packages+=(python3-pandas locales)
    # the package's checks: lintian, the menu entry's and the metainfo's validators, and man
    # for the manual pages' check
    packages+=(lintian desktop-file-utils appstream man-db)
    # xwininfo, for the check that the packaged program shows its window
    packages+=(x11-utils)
    # readelf, for the check that nivo-cli needs no QtGui or QtWidgets
    packages+=(binutils)
    # pdftotext and pdftoppm, for the commissioning report's PDF: its text and its pages; a
    # browser that prints the report's HTML page to A4, as a technician does
    packages+=(poppler-utils chromium)
    # the MQTT gateway's tests: a real broker, its subscriber and password tool, and the TLS
    # certificates the tests make
    packages+=(mosquitto mosquitto-clients openssl)
fi

if [[ "${1:-}" == "--windows" ]]; then
    # the cross compilers with POSIX threads (std::thread), their tools, Wine's 64-bit loader
    # and its fonts; socat joins the ptys under Wine's COM ports, Xvfb is Wine's display
    packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 fonts-wine socat xvfb)
    # ./package-windows.sh: the programs' icon packed as .ico, the zip and the installer
    packages+=(imagemagick zip nsis)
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
