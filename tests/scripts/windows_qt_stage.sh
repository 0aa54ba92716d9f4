#!/usr/bin/env bash
# The windows stage's second part: everything that needs Qt for Windows (the station core, the
# windows, nivo-cli with its gateway) cross-built against the dependency cache that
# scripts/windows/build-deps.sh makes, and tested under Wine:
#   1. every suite but the Modbus client's, the simulator's and the test harness's (the first
#      part runs those) under ctest, the serial tests over the Wine COM pair NIVO_TEST_COM_PAIR
#      names (COM5, COM6), and those with two serial stations also over NIVO_TEST_COM_PAIR_2's
#      (COM12, COM13);
#   2. end to end: nivo-cli.exe reads the Linux simulator over TCP and over a Wine COM port
#      mapped to the simulator's pty and prints JSON, finds a station at 9600 baud with
#      discover, ends in order at Ctrl+C (status 130), and publishes a reading to a Mosquitto
#      broker that wants a password (one with a "ü", from the environment);
#      nivo-configurator.exe opens its main window on the X display.
# Without the cache it says so on one line and does nothing: the cache takes CPU-hours to build
# and is never built here. NIVO_WINDOWS_DEPS_DIR names a cache folder directly; otherwise it is
# the one `build-deps.sh --print-dir` names for the current versions.
# Run from windows_stage.sh, it uses that stage's Wine prefix, X display and COM pair
# (WINEPREFIX, DISPLAY and NIVO_TEST_COM_PAIR in the environment); run alone, it makes its own.
# It makes the pairs the environment does not name.
# Usage: windows_qt_stage.sh JOBS   (from the checkout's top; the Linux programs from build-test)
set -euo pipefail
jobs=${1:-2}
build="build-windows-qt"
host="build-test"

deps=${NIVO_WINDOWS_DEPS_DIR:-$(scripts/windows/build-deps.sh --print-dir)}
if [[ ! -e $deps/complete ]]; then
    echo "windows stage: skipped the Qt part (the program, nivo-cli and their suites under" \
        "Wine): no Windows dependency cache in $deps; scripts/windows/build-deps.sh builds it"
    exit 0
fi

session_name="windows stage (Qt)"
# shellcheck source=tests/scripts/wine_session.sh
source "$(dirname "$0")/wine_session.sh"

echo "-- cross build with Qt for Windows ($build, $deps)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVO_WINDOWS_DEPS_DIR="$deps" -DNIVO_BUILD_BENCH=OFF \
    >/dev/null
cmake --build "$build" -j"$jobs"
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$host" -j"$jobs" --target nivo-station-sim

# The DLLs the programs load, found by Wine on its search path: Qt's, OpenSSL's, Mosquitto's
# and MinGW's runtime, which Qt's DLLs use. Qt finds its plugins (the platforms, the styles) in
# the folder it was built for, the cache's, which Wine's Z: drive reaches; Wine hands no QT_*
# variable on to a Windows program, so QT_PLUGIN_PATH could not say otherwise.
mingw_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winpthread=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="Z:$deps/qt/bin;Z:$deps/openssl/bin;Z:$deps/mosquitto/bin;Z:$mingw_runtime;Z:$winpthread"
export WINEPATH

[[ -n ${WINEPREFIX:-} && -n ${DISPLAY:-} ]] || start_wine --lasting-server
if [[ -z ${NIVO_TEST_COM_PAIR:-} ]]; then
    pty_pair pair
    com_port 5 "$pty_a"
    com_port 6 "$pty_b"
    export NIVO_TEST_COM_PAIR=COM5,COM6
fi
# A second pair, for the tests with two serial stations at once.
if [[ -z ${NIVO_TEST_COM_PAIR_2:-} ]]; then
    pty_pair pair2
    com_port 12 "$pty_a"
    com_port 13 "$pty_b"
    export NIVO_TEST_COM_PAIR_2=COM12,COM13
fi

# Tests that do not pass under Wine yet, by what keeps them from it. The rest of their files runs.
not_yet=(
    # the printed report's text, read back with poppler, a Linux program (Wine starts one from a
    # Windows program but neither waits for its end nor gives its exit status)
    'ReportPdf\.' 'ReportWindowTest\.(ThePdf|AUsualVisit)'
)
echo "-- every suite but the modbus, simulator and harness ones under Wine"
# A test program Wine failed to start is run once more, as in the first part.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 -LE '^(modbus|sim|harness)$' \
    --repeat until-pass:2 -E "$(IFS='|'; echo "${not_yet[*]}")"

echo "-- nivo-cli.exe reads the Linux simulator (TCP, COM10)"
"$host/sim/nivo-station-sim" --pty --tcp 127.0.0.1:0 >"$work/sim.out" 2>&1 &
pids+=($!)
rtu=$(await_line "$work/sim.out" '^rtu ') || fail "the Linux simulator did not start"
tcp=$(await_line "$work/sim.out" '^tcp ') || fail "the Linux simulator did not start"
ln -sfn "${rtu#rtu }" "$WINEPREFIX/dosdevices/com10"
for connection in "--tcp ${tcp#tcp }" "--serial COM10"; do
    # shellcheck disable=SC2086 # the connection is words
    json=$(timeout 120 "$wine" "$build/cli/nivo-cli.exe" $connection read --format json |
        tr -d '\r') || fail "nivo-cli.exe $connection read: status $?"
    [[ $json == '{"ok":true,'*'"clean_irradiance_W_m2":'* ]] || fail "nivo-cli.exe $connection: $json"
done
echo "nivo-cli.exe: JSON over ${tcp#tcp } and COM10 (${rtu#rtu })"

echo "-- nivo-cli.exe discover finds a station off the default line (COM11)"
# 9600 baud and slave ID 1: neither is the line's default, both are among discover's first tries.
"$host/sim/nivo-station-sim" --pty --baud 9600 --unit 1 >"$work/discover-sim.out" 2>&1 &
pids+=($!)
found=$(await_line "$work/discover-sim.out" '^rtu ') || fail "the Linux simulator did not start"
com_port 11 "${found#rtu }"
found=$(timeout 120 "$wine" "$build/cli/nivo-cli.exe" --serial COM11 discover 2>"$work/discover.err" |
    tr -d '\r') || fail "nivo-cli.exe discover: status $?: $(cat "$work/discover.err")"
[[ $found == 'Found station 1 at 9600 baud, 8-E-1' ]] || fail "nivo-cli.exe discover: $found"
echo "nivo-cli.exe: $found"

echo "-- nivo-cli.exe at Ctrl+C: the orderly end"
# Wine hands a SIGINT on to a console program as Ctrl+C, as a console window would.
"$wine" "$build/cli/nivo-cli.exe" --tcp "${tcp#tcp }" read --every 3600 >"$work/every.out" \
    2>"$work/every.err" &
every=$!
await_line "$work/every.out" '^time ' >/dev/null || fail "nivo-cli.exe read --every: no reading"
kill -INT "$every"
status=0
wait "$every" || status=$?
[[ $status -eq 130 ]] || fail "nivo-cli.exe at Ctrl+C: status $status, not 130"
tr -d '\r' <"$work/every.err" | grep -q '^nivo-cli: stopping after the request under way' ||
    fail "nivo-cli.exe at Ctrl+C: $(cat "$work/every.err")"
echo "nivo-cli.exe: Ctrl+C ended the reads with status 130"

echo "-- nivo-cli.exe publishes to a broker with a password"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
password='s3cret Jürgen'
touch "$work/passwd"
mosquitto_passwd -b "$work/passwd" tech "$password"
chmod 644 "$work/passwd"
chmod 755 "$work"
printf 'listener %s 127.0.0.1\nallow_anonymous false\npassword_file %s\n' "$port" \
    "$work/passwd" >"$work/broker.conf"
mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
pids+=($!)
await_line "$work/broker.log" 'running$' >/dev/null || fail "no broker: $(cat "$work/broker.log")"
timeout 120 mosquitto_sub -h 127.0.0.1 -p "$port" -u tech -P "$password" -t 'nivo/+/reading' \
    -C 1 >"$work/published" 2>&1 &
subscriber=$!
await_line "$work/broker.log" 'New client connected' >/dev/null || fail "no subscriber"
NIVO_MQTT_PASSWORD=$password timeout 120 "$wine" "$build/cli/nivo-cli.exe" --tcp "${tcp#tcp }" \
    read --mqtt "127.0.0.1:$port" --mqtt-user tech --count 1 >/dev/null 2>"$work/gateway.err" ||
    fail "nivo-cli.exe --mqtt: $(cat "$work/gateway.err")"
wait "$subscriber" || fail "no reading published: $(cat "$work/published")"
grep -q '"ok":true' "$work/published" || fail "published: $(cat "$work/published")"
echo "nivo-cli.exe: a reading published to 127.0.0.1:$port, logged in with a password"

echo "-- nivo-configurator.exe opens its main window"
"$wine" "$build/app/nivo-configurator.exe" >"$work/app.out" 2>&1 &
app=$!
pids+=("$app")
end=$((SECONDS + start_seconds))
until xwininfo -root -tree 2>/dev/null | grep -q '"NIVO Configurator'; do
    kill -0 "$app" 2>/dev/null || {
        cat "$work/app.out"
        fail "nivo-configurator.exe ended before its window showed"
    }
    ((SECONDS < end)) || fail "no main window of nivo-configurator.exe within ${start_seconds} s"
    sleep 0.2
done
echo "windows stage (Qt): all passed"
