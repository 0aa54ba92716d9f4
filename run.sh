#!/usr/bin/env bash
# Builds a release build and starts NIVO Configurator.
#   ./run.sh          the program alone
#   ./run.sh --demo   also a station simulator on 127.0.0.1 (Modbus TCP, slave ID 42), on port
#                     1502, or on a free port that the script names when 1502 is taken. The
#                     simulator, the program and any X server started for it are stopped
#                     whenever the script ends: window closed, Ctrl+C, SIGTERM, or a failure.
# Environment:
#   NIVO_BUILD_DIR=DIR  use the programs already built in DIR (DIR/app/nivo-configurator and
#                       DIR/sim/nivo-station-sim) as they are: no package install, no build.
set -euo pipefail

build_dir=${NIVO_BUILD_DIR:-}
if [[ -n $build_dir && $build_dir != /* ]]; then
    build_dir=$PWD/$build_dir  # relative to where the user stands, not to this script
fi
cd "$(dirname "$0")"

demo=0
case "${1:-}" in
    --demo) demo=1 ;;
    "") ;;
    *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

if [[ -z $build_dir ]]; then
    build_dir=build-release
    scripts/install-deps.sh
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DNIVO_BUILD_TESTS=OFF \
        -DNIVO_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build_dir" -j"$(nproc)"
fi
program=$build_dir/app/nivo-configurator
simulator=$build_dir/sim/nivo-station-sim

runtime_dir=
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found: starting under Xvfb (set QT_QPA_PLATFORM=offscreen to run headless)." >&2
    display_prefix=(xvfb-run -a)
    # Without a desktop session there is no runtime folder either, and Qt warns at start: the
    # program gets a private one (mktemp makes it 0700) for as long as the script runs.
    if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
        runtime_dir=$(mktemp -d)
        export XDG_RUNTIME_DIR=$runtime_dir
    fi
else
    display_prefix=()
fi

if [[ $demo -eq 0 ]]; then
    if [[ -n $runtime_dir ]]; then trap 'rm -rf "$runtime_dir"' EXIT; fi
    "${display_prefix[@]}" "$program"
    exit
fi

# --demo from here on.
demo_port=1502
announce_seconds=5
stop_seconds=5
sim_pid=
sim_fd=
program_pid=
scratch=

# Ids of the live processes of process group $1 (zombies have ended and are left out).
group_members() {
    local stat line state pgrp
    for stat in /proc/[0-9]*/stat; do
        read -r line 2>/dev/null <"$stat" || continue
        read -r state _ pgrp _ <<<"${line##*) }"
        if [[ $pgrp == "$1" && $state != Z ]]; then
            stat=${stat#/proc/}
            echo "${stat%/stat}"
        fi
    done
}

alive() {  # pid
    local line
    read -r line 2>/dev/null <"/proc/$1/stat" || return 1
    line=${line##*) }
    [[ ${line%% *} != Z ]]
}

# Waits until $1 (a command testing for the processes) fails, for at most stop_seconds.
# Processes that are not our children give no signal when they end, hence the polling.
wait_until_gone() {
    local deadline=$((SECONDS + stop_seconds))
    while "$@"; do
        if ((SECONDS >= deadline)); then return 1; fi
        sleep 0.05
    done
}

group_alive() { [[ -n $(group_members "$1") ]]; }

stop_program() {
    local pid
    # The program runs in a process group of its own. Under xvfb-run the group's leader is
    # xvfb-run, which must live on to stop its X server and remove its temporary files: only
    # the others (the program and the X server) are asked to stop.
    for pid in $(group_members "$program_pid"); do
        if [[ $pid != "$program_pid" || ${#display_prefix[@]} -eq 0 ]]; then
            kill -TERM "$pid" 2>/dev/null
        fi
    done
    if ! wait_until_gone group_alive "$program_pid"; then
        kill -KILL -- "-$program_pid" 2>/dev/null
    fi
    wait "$program_pid" 2>/dev/null
}

stop_simulator() {
    kill -TERM "$sim_pid" 2>/dev/null
    if ! wait_until_gone alive "$sim_pid"; then
        kill -KILL "$sim_pid" 2>/dev/null
    fi
    wait "$sim_pid" 2>/dev/null
}

clean_up() {
    # Runs once, whatever ends the script; a second Ctrl+C must not cut it short, and a failing
    # command inside must not end it early.
    trap '' INT TERM HUP
    set +e
    if [[ -n $program_pid ]]; then stop_program; fi
    if [[ -n $sim_pid ]]; then stop_simulator; fi
    if [[ -n $sim_fd ]]; then exec {sim_fd}<&-; fi
    if [[ -n $scratch ]]; then rm -rf "$scratch"; fi
    if [[ -n $runtime_dir ]]; then rm -rf "$runtime_dir"; fi
}
# bash runs the EXIT trap also when a signal ends the script (Ctrl+C, SIGTERM, a closed
# terminal), and then ends by that same signal, so that whoever started it sees how it ended.
trap clean_up EXIT

scratch=$(mktemp -d)

# Starts the simulator on $1 and reads the line in which it announces its address. Sets
# sim_pid, sim_fd and port; fails if the simulator ends or stays silent.
start_simulator() {
    exec {sim_fd}< <(exec "$simulator" --tcp "127.0.0.1:$1" 2>"$scratch/sim.err")
    sim_pid=$!
    local line=
    if ! read -r -t "$announce_seconds" -u "$sim_fd" line; then
        line=
    fi
    exec {sim_fd}<&-
    sim_fd=
    if [[ $line =~ ^tcp\ 127\.0\.0\.1:([0-9]+)$ ]]; then
        port=${BASH_REMATCH[1]}
        return 0
    fi
    stop_simulator
    sim_pid=
    return 1
}

if ! start_simulator "$demo_port"; then
    # Most likely the port is taken (the reason is in sim.err): let the simulator pick one.
    if ! start_simulator 0; then
        if [[ -s $scratch/sim.err ]]; then
            echo "The station simulator did not start: $(<"$scratch/sim.err")" >&2
        else
            echo "The station simulator announced no address within $announce_seconds s." >&2
        fi
        exit 1
    fi
    echo "Port $demo_port is taken: the station simulator listens on port $port instead."
fi
echo "Station simulator running: File → Connect, choose \"Modbus TCP/IP\","
echo "IP Address 127.0.0.1, Server Port $port, slave ID 42, then \"Connect TCP/IP\"."

# In the background, so that a signal ends the script at once (bash holds signals until a
# foreground command ends), and in a session of its own, so that the clean-up finds the
# program and the X server that xvfb-run starts for it by their process group. (setsid does
# not fork here: a background job of a script is never a process group leader, so $! is the
# group's id.)
setsid "${display_prefix[@]}" "$program" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
exit "$status"
