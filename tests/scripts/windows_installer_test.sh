#!/usr/bin/env bash
# The Windows package under Wine, in a Wine prefix of its own: ./package-windows.sh builds the
# zip and the installer, then
#   1. the zip holds the portable folder, file for file, each program with its icon, version
#      information and manifest;
#   2. setup.exe /S /ADDTOPATH puts the folder on PATH; setup.exe /S over it (the installed
#      version uninstalled first) takes it off again and keeps a file of the user's;
#   3. setup.exe /S /ADDTOPATH over that installs the folder into Program Files with its
#      Start-menu entries and its Apps & features entry and puts it on PATH, once: a command
#      prompt runs nivo-station-sim by name; the installed programs run from Program Files
#      (--help; the window, when it is built, shows itself);
#   4. uninstall.exe /S takes away every file, folder, Start-menu entry and registry key it put
#      there and the PATH entry, PATH ends as it began, and the user's file in the folder stays;
#   5. with a PATH longer than NSIS can hold, install and uninstall leave it as it is.
# Runs only when the Windows dependency cache is there (./package-windows.sh --deps-ready);
# otherwise it says so on one line and passes. Pins of the cache's versions come from
# NIVO_WINDOWS_DEPS_PINS, or NIVO_WINDOWS_DEPS_DIR names the cache.
# Usage: windows_installer_test.sh [JOBS]   (from the checkout's top)
set -euo pipefail
jobs=${1:-2}
# A caller's Wine prefix is the caller's: this test makes its own, and ends only its own server.
unset WINEPREFIX
# Generous: installers and uninstallers under Wine on a loaded machine.
wait_seconds=120

if ! reason=$(./package-windows.sh --deps-ready 2>&1); then
    echo "windows installer: skipped: $reason"
    exit 0
fi

session_name="windows installer"
# shellcheck source=tests/scripts/wine_session.sh
source "$(dirname "$0")/wine_session.sh"

# Waits until `command...` succeeds, at most wait_seconds.
await() {
    local i
    for ((i = 0; i < wait_seconds * 10; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

echo "-- the package"
./package-windows.sh --jobs "$jobs" --out "$work/dist" >"$work/package.log" 2>&1 || {
    tail -n 40 "$work/package.log"
    fail "./package-windows.sh failed"
}
shopt -s nullglob
zips=("$work"/dist/nivo-configurator-*-win64.zip)
setups=("$work"/dist/nivo-configurator-*-setup.exe)
shopt -u nullglob
[[ ${#zips[@]} -eq 1 && ${#setups[@]} -eq 1 ]] || fail "expected one zip and one setup.exe in: $(ls "$work/dist")"
zip=${zips[0]}
setup=${setups[0]}
version=${setup##*/nivo-configurator-}
version=${version%-setup.exe}
folder=${zip%.zip}

echo "-- the zip"
diff <(cd "$work/dist" && find "${folder##*/}" -type f | LC_ALL=C sort) \
    <(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort) || fail "the zip is not the portable folder"

echo "-- each program's icon, version information and manifest"
for exe in "$folder"/*.exe; do
    program=$(basename "$exe")
    x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/resources.rc" 2>&1 ||
        fail "$program: no resources ($(head -n 3 "$work/resources.rc"))"
    grep -q "FILEVERSION ${version//./, }, 0\$" "$work/resources.rc" ||
        fail "$program: no version information of $version"
    grep -q 'Has 5 elements' "$work/resources.rc" || fail "$program: no icon of 16 to 256 px"
    x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$work/rsrc.bin"
    for manifest in 'level="asInvoker"' '>PerMonitorV2' '>UTF-8</activeCodePage>' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'; do
        grep -q -a -F "$manifest" "$work/rsrc.bin" || fail "$program: its manifest lacks $manifest"
    done
done

start_wine --transient-server

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/NIVO Configurator"
install_dir_windows='C:\Program Files\NIVO Configurator'
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\org.nivo.Configurator'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A value of a registry key as reg prints it ("NAME  TYPE  DATA"): the data, or status 1.
reg_value() {  # key name
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^[[:space:]]*$2[[:space:]]\{1,\}REG_[A-Z_]*[[:space:]]\{1,\}//p" | grep .
}
machine_path() {
    reg_value "$environment_key" Path
}
# How often the install folder is an entry of PATH.
path_entries() {
    machine_path | tr ';' '\n' | grep -c -i -x -F "$install_dir_windows" || true
}
# The Start-menu entries the programs in the folder have.
expected_entries() {
    [[ ! -f $folder/nivo-configurator.exe ]] || echo "NIVO Configurator.lnk"
    [[ ! -f $folder/nivo-station-sim.exe ]] || echo "NIVO Station Simulator.lnk"
}
# Silent: the installer's own process runs to its end; the uninstaller copies itself away to
# delete itself, so its work is done when the prefix's last process has ended.
run_silent() {  # program arguments...
    timeout "$wait_seconds" "$wine" "$@" >"$work/run.log" 2>&1 || {
        cat "$work/run.log"
        fail "$* ended with status $?"
    }
    timeout "$wait_seconds" "$wineserver" -w || fail "$1 did not end"
}

path_before=$(machine_path) || fail "no PATH in $environment_key"

echo "-- setup.exe /S /ADDTOPATH"
run_silent "$setup" /S /ADDTOPATH
[[ $(path_entries) -eq 1 ]] || fail "PATH holds the folder $(path_entries) times: $(machine_path)"

echo "-- setup.exe /S, over it: the version there uninstalled first, PATH as it was"
echo "kept" >"$install_dir/notes.txt"
run_silent "$setup" /S
[[ $(path_entries) -eq 0 ]] || fail "PATH holds the folder without /ADDTOPATH: $(machine_path)"
[[ -f $install_dir/notes.txt ]] || fail "installing again took the user's file away"

echo "-- setup.exe /S /ADDTOPATH, over it"
run_silent "$setup" /S /ADDTOPATH
diff <(cd "$folder" && find . -type f | LC_ALL=C sort) \
    <(cd "$install_dir" && find . -type f ! -name uninstall.exe ! -name notes.txt | LC_ALL=C sort) ||
    fail "Program Files does not hold the portable folder"
while IFS= read -r file; do
    cmp -s "$folder/$file" "$install_dir/$file" || fail "$file differs from the portable folder's"
done < <(cd "$folder" && find . -type f)
[[ -f $install_dir/uninstall.exe ]] || fail "no uninstall.exe"
while IFS= read -r entry; do
    [[ -f $start_menu/$entry ]] || fail "no Start-menu entry $entry"
done < <(expected_entries)

declare -A want=(
    [DisplayName]="NIVO Configurator"
    [DisplayVersion]="$version"
    [UninstallString]="\"$install_dir_windows\\uninstall.exe\""
    [QuietUninstallString]="\"$install_dir_windows\\uninstall.exe\" /S"
    [InstallLocation]="$install_dir_windows"
)
for name in "${!want[@]}"; do
    value=$(reg_value "$uninstall_key" "$name") || fail "no $name in $uninstall_key"
    [[ $value == "${want[$name]}" ]] || fail "$name is '$value', not '${want[$name]}'"
done
reg_value "$uninstall_key" Publisher >/dev/null || fail "no Publisher in $uninstall_key"
icon=$(reg_value "$uninstall_key" DisplayIcon) || fail "no DisplayIcon in $uninstall_key"
icon=${icon%,0}
[[ -f $install_dir/${icon#"$install_dir_windows\\"} ]] || fail "DisplayIcon $icon is no installed file"
size=$(reg_value "$uninstall_key" EstimatedSize) || fail "no EstimatedSize in $uninstall_key"
folder_kb=$(du -s --apparent-size --block-size=1024 "$folder" | cut -f1)
[[ $((size)) -eq $folder_kb ]] || fail "EstimatedSize $((size)) KiB, the folder $folder_kb KiB"

[[ $(path_entries) -eq 1 ]] || fail "PATH holds the folder $(path_entries) times: $(machine_path)"
# A new command prompt finds the programs by name.
timeout "$wait_seconds" "$wine" cmd /c "nivo-station-sim --help" >"$work/cmd.log" 2>&1 ||
    fail "nivo-station-sim by name in a command prompt: status $?: $(head -n 5 "$work/cmd.log")"
grep -q 'Usage: nivo-station-sim' "$work/cmd.log" || fail "nivo-station-sim by name: $(head -n 5 "$work/cmd.log")"

echo "-- the installed programs"
for program in nivo-station-sim nivo-cli; do
    [[ -f $install_dir/$program.exe ]] || continue
    timeout "$wait_seconds" "$wine" "$install_dir_windows\\$program.exe" --help >"$work/help.log" 2>&1 ||
        fail "$program.exe --help from Program Files: status $?: $(head -n 5 "$work/help.log")"
    tr -d '\r' <"$work/help.log" | grep -q "^Usage: $program" ||
        fail "$program.exe --help printed: $(head -n 5 "$work/help.log")"
    echo "$program.exe --help: ran from $install_dir_windows"
done
if [[ -f $install_dir/nivo-configurator.exe ]]; then
    "$wine" "$install_dir_windows\\nivo-configurator.exe" >"$work/window.log" 2>&1 &
    window=$!
    pids+=("$window")
    window_shown() {
        kill -0 "$window" 2>/dev/null || {
            cat "$work/window.log" >&2
            fail "nivo-configurator.exe ended before it showed its window"
        }
        xwininfo -root -tree 2>/dev/null | grep -q '"NIVO Configurator"'
    }
    await window_shown || fail "nivo-configurator.exe showed no window"
    echo "nivo-configurator.exe: its window is up"
    "$wineserver" -k
    wait "$window" 2>/dev/null || true
fi

echo "-- uninstall.exe /S"
run_silent "$install_dir_windows\\uninstall.exe" /S
[[ -d $install_dir ]] || fail "the uninstaller took the folder, and the user's file in it, away"
left=$(cd "$install_dir" && find . -mindepth 1 | LC_ALL=C sort)
[[ $left == "./notes.txt" ]] || fail "the uninstaller left (or took) in the folder: ${left:-nothing}"
rm "$install_dir/notes.txt"
while IFS= read -r entry; do
    [[ ! -e $start_menu/$entry ]] || fail "the Start-menu entry $entry is still there"
done < <(expected_entries)
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "$uninstall_key is still there"
path_after=$(machine_path) || fail "the uninstaller took PATH away"
[[ $path_after == "$path_before" ]] || fail "PATH was '$path_before', is '$path_after'"

echo "-- setup.exe /S /ADDTOPATH with a PATH longer than the installer can hold"
# NSIS strings hold 1024 characters: a longer PATH read and written back would come out cut
# short, or empty. It stays as it is, and the install goes on.
long_path="$path_before"
while [[ ${#long_path} -le 1100 ]]; do long_path+=";C:\\Tools\\Instrument ${#long_path}\\bin"; done
"$wine" reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1 ||
    fail "could not set a long PATH"
[[ $(machine_path) == "$long_path" ]] || fail "the long PATH did not stick"
run_silent "$setup" /S /ADDTOPATH
[[ -f $install_dir/uninstall.exe ]] || fail "nothing installed with a long PATH"
[[ $(machine_path) == "$long_path" ]] || fail "a PATH of ${#long_path} characters became: $(machine_path)"
run_silent "$install_dir_windows\\uninstall.exe" /S
[[ ! -e $install_dir ]] || fail "the uninstaller left $install_dir"
[[ $(machine_path) == "$long_path" ]] || fail "the uninstaller changed the long PATH: $(machine_path)"
echo "windows installer: all passed ($(basename "$setup"))"
