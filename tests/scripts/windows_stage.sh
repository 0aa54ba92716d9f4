#!/usr/bin/env bash
# test.sh's windows stage: the Modbus client and the simulator cross-built for 64-bit Windows
# with mingw-w64 (cmake/mingw-w64-x86_64.cmake) and tested under Wine, with one Wine prefix for
# the whole run:
#   1. the modbus, simulator and test harness suites under ctest, the serial tests over two Wine
#      COM ports mapped to the ends of a socat pty pair (NIVO_TEST_COM_PAIR=COM5,COM6), and a
#      port that goes away in a read (NIVO_TEST_COM_VANISHING=COM7: a pty whose far end takes
#      one request and closes);
#   2. end to end: the Linux simulator on a pty read and written by the Windows client through a
#      Wine COM port (and over TCP), then the Windows simulator on a COM port read and written by
#      the Linux client and by mbpoll on the pty at the other end (and over TCP); the Windows
#      simulator's refusal of --pty, its refusal of a COM port another program of ours holds, and
#      its end at Ctrl+C;
#   3. the Qt layers, nivo-configurator.exe and nivo-cli.exe (tests/scripts/windows_qt_stage.sh),
#      then the zip and the installer of ./package-windows.sh
#      (tests/scripts/windows_installer_test.sh, in a Wine prefix of their own), both when the
#      Windows dependency cache is there; not in CI (CI=true), whose time they would pass,
#      unless NIVO_TEST_WINDOWS_QT_IN_CI=1.
# The setup (the builds, the Wine prefix and its display) is done once; each part is a function
# of its own, run in turn at the end. The Qt part is a script of its own, run there in the same
# prefix and display with WINEPREFIX and DISPLAY exported. What the scripts share (the run's
# scratch folder, waits for a line, pty pairs as COM ports, the prefix) is wine_session.sh.
# Usage: windows_stage.sh JOBS   (from the checkout's top; the Linux programs come from build-test)
set -euo pipefail
jobs=${1:-2}
session_name="windows stage"
# shellcheck source=tests/scripts/wine_session.sh
source "$(dirname "$0")/wine_session.sh"
build="build-windows"
host="build-test"

build_all() {
    echo "-- cross build ($build)"
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIVO_WITH_QT=OFF -DNIVO_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$jobs"
    echo "-- the Linux programs for the end-to-end runs ($host)"
    cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$host" -j"$jobs" --target nivo-station-sim modbus_tests
}

suites_under_wine() {
    echo "-- the modbus, simulator and harness suites under Wine"
    pty_pair pair
    com_port 5 "$pty_a"
    com_port 6 "$pty_b"
    # The far end reads one request and goes, and socat closes the pty: the port vanishes in a
    # read.
    socat -d -d "pty,raw,echo=0,link=$work/vanishing" SYSTEM:'head -c 8 >/dev/null' \
        2>"$work/vanishing.log" &
    pids+=($!)
    await_line "$work/vanishing.log" 'starting data transfer' >/dev/null || fail "no vanishing pty"
    com_port 7 "$(readlink "$work/vanishing")"
    # Once in a long while Wine fails to start a test program at all (it ends at once, having
    # printed nothing; seen once in TcpTransport.UnknownProtocolIdIsIgnoredAndTheConnectionStays,
    # which passed in every other run): such a test is run once more, and a second failure fails.
    NIVO_TEST_COM_PAIR=COM5,COM6 NIVO_TEST_COM_VANISHING=COM7 \
        ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 \
        --repeat until-pass:2
}

# Runs the StationOnTheLine tests of a modbus_tests binary against the station the environment
# names: both must pass, none may be skipped.
station_tests() {  # runner...
    local out=$work/station-tests.log
    "$@" --gtest_filter='StationOnTheLine.*' >"$out" 2>&1 || {
        cat "$out"
        fail "the client did not read the station"
    }
    tr -d '\r' <"$out" | grep -q '^\[  PASSED  \] 2 tests\.$' || {
        cat "$out"
        fail "the station's tests did not run"
    }
}

linux_station_windows_client() {
    echo "-- the Linux simulator read by the Windows client (COM8, TCP)"
    "$host/sim/nivo-station-sim" --pty --tcp 127.0.0.1:0 >"$work/linux-sim.out" 2>&1 &
    pids+=($!)
    local rtu tcp
    rtu=$(await_line "$work/linux-sim.out" '^rtu ') || fail "the Linux simulator did not start"
    tcp=$(await_line "$work/linux-sim.out" '^tcp ') || fail "the Linux simulator did not start"
    com_port 8 "${rtu#rtu }"
    NIVO_TEST_STATION_SERIAL=COM8 NIVO_TEST_STATION_TCP=${tcp#tcp } \
        station_tests "$wine" "$build/tests/modbus_tests.exe"
    echo "Windows client: answered over COM8 (${rtu#rtu }) and ${tcp#tcp }"
}

windows_station_linux_client() {
    echo "-- the Windows simulator read by the Linux client and mbpoll (COM9, TCP)"
    pty_pair station
    com_port 9 "$pty_a"
    local linux_end=$pty_b tcp port target firmware status i
    "$wine" "$build/sim/nivo-station-sim.exe" --rtu COM9 --tcp 127.0.0.1:0 \
        >"$work/windows-sim.out" 2>&1 &
    local windows_sim=$!
    pids+=("$windows_sim")
    await_line "$work/windows-sim.out" '^rtu COM9$' >/dev/null || {
        cat "$work/windows-sim.out"
        fail "the Windows simulator did not start"
    }
    tcp=$(await_line "$work/windows-sim.out" '^tcp ') || fail "the Windows simulator did not start"
    NIVO_TEST_STATION_SERIAL=$linux_end NIVO_TEST_STATION_TCP=${tcp#tcp } \
        station_tests "$host/tests/modbus_tests"
    port=${tcp##*:}
    for target in "-m rtu -b 19200 -P even $linux_end" "-m tcp -p $port 127.0.0.1"; do
        # shellcheck disable=SC2086 # the target is words
        firmware=$(timeout 30 mbpoll $target -a 42 -r 52 -c 1 -1 | tr -d '\r' |
            grep '^\[52\]:') || fail "mbpoll $target: no answer"
        [[ $firmware =~ ^\[52\]:[[:space:]]+40$ ]] || fail "mbpoll $target: $firmware"
    done
    echo "Linux client and mbpoll: answered over $linux_end (COM9) and ${tcp#tcp }"

    # A second program of ours on the port the first holds is refused at once, in one sentence.
    status=0
    timeout "$start_seconds" "$wine" "$build/sim/nivo-station-sim.exe" --rtu COM9 \
        >"$work/held.out" 2>&1 || status=$?
    if [[ $status -ne 1 ]] || ! tr -d '\r' <"$work/held.out" |
        grep -qx 'nivo-station-sim: cannot open COM9: port is in use'; then
        cat "$work/held.out"
        fail "a second simulator on COM9: status $status"
    fi
    echo "a second simulator on COM9: refused, the port in use"

    # Ctrl+C ends it with status 0.
    kill -INT "$windows_sim"
    for ((i = 0; i < start_seconds * 10; i++)); do
        kill -0 "$windows_sim" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$windows_sim" 2>/dev/null && fail "the Windows simulator did not end at Ctrl+C"
    wait "$windows_sim" || fail "the Windows simulator ended at Ctrl+C with status $?"
}

windows_sim_refuses_pty() {
    local status=0
    "$wine" "$build/sim/nivo-station-sim.exe" --pty >"$work/pty.out" 2>&1 || status=$?
    if [[ $status -ne 2 ]] || ! grep -q -- '--pty: Windows has no pseudo-terminals' "$work/pty.out"
    then
        cat "$work/pty.out"
        fail "--pty on Windows: status $status"
    fi
}

build_all
start_wine --lasting-server
# Part 1: the Modbus client and the simulator.
suites_under_wine
linux_station_windows_client
windows_station_linux_client
windows_sim_refuses_pty
# Parts 2 and 3 cross-build the Qt program twice (for its suites, and in Release for the
# package): about half an hour more on two cores, beyond what CI's time allows. CI leaves them
# to a run by hand, and says so.
if [[ ${CI:-} == true && ${NIVO_TEST_WINDOWS_QT_IN_CI:-} != 1 ]]; then
    echo "windows stage: skipped the Qt part and the installer in CI (about 30 min on 2 cores);" \
        "run them with NIVO_TEST_STAGES=windows ./test.sh and the Windows dependency cache"
else
    # Part 2, in this prefix and on this display: everything with Qt, when the Windows
    # dependency cache is there (it says so when it is not).
    tests/scripts/windows_qt_stage.sh "$jobs"
    # Part 3: the zip and the installer, in a Wine prefix of their own; skipped, saying so,
    # without the Windows dependency cache.
    tests/scripts/windows_installer_test.sh "$jobs"
fi
echo "windows stage: all passed"
