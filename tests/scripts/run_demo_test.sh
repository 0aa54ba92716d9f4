#!/usr/bin/env bash
# Starts `run.sh --demo` as a user does, on the programs of an existing build, and checks that
# the simulator answers a read of unit 42, that the program runs, and that no process of the
# script is left once it ends. Three ways to end it: Ctrl+C (SIGINT) while this test holds
# port 1502, SIGTERM while the program runs under Xvfb, and the program ending by itself (as
# when its window is closed).
# Usage: run_demo_test.sh RUN_SCRIPT BUILD_DIR
set -euo pipefail
run_script=$1
build_dir=$2
start_seconds=60  # generous: sanitizer builds start slowly
stop_seconds=15

# Job control: the script gets the default SIGINT action (a script's background jobs ignore
# SIGINT otherwise, as if Ctrl+C could never reach them) and a process group of its own.
set -m

work=$(mktemp -d)
tag=$$-$RANDOM  # marks every process the script starts, through their environment
script_pid=
holder_pid=
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Ids of the live processes that carry this test's tag, with their names, one "pid name" a line.
tagged() {
    local environ pid line name
    local -a vars
    for environ in /proc/[0-9]*/environ; do
        mapfile -d '' -t vars 2>/dev/null <"$environ" || continue
        [[ " ${vars[*]} " == *" NIVO_DEMO_TEST_TAG=$tag "* ]] || continue
        pid=${environ#/proc/}
        pid=${pid%/environ}
        read -r line 2>/dev/null <"/proc/$pid/stat" || continue
        line=${line##*) }
        [[ ${line%% *} != Z ]] || continue
        read -r name 2>/dev/null <"/proc/$pid/comm" || continue
        echo "$pid $name"
    done
}

tagged_pid() {  # name: the id of the tagged process of that name
    tagged | while read -r pid name; do
        if [[ $name == "$1" ]]; then echo "$pid"; fi
    done
}

alive() { kill -0 "$1" 2>/dev/null; }

clean_up() {
    local pid _
    if [[ -n $script_pid ]]; then kill -KILL "$script_pid" 2>/dev/null || true; fi
    tagged | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done
    if [[ -n $holder_pid ]]; then kill -TERM "$holder_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap clean_up EXIT

# A Modbus TCP read of holding register 0 of unit 42; true when the reply is a normal
# response from unit 42 to this very request.
read_unit_42() {  # port
    local sock reply
    exec {sock}<>"/dev/tcp/127.0.0.1/$1" || return 1
    printf '\x12\x34\x00\x00\x00\x06\x2a\x03\x00\x00\x00\x01' >&"$sock"
    reply=$(timeout 5 head -c 11 <&"$sock" | od -An -tx1 | tr -d ' \n')
    exec {sock}>&-
    [[ $reply =~ ^1234000000052a0302[0-9a-f]{4}$ ]] || { echo "reply: '$reply'" >&2; return 1; }
}

# Starts the demo; `environment` are extra VAR=value words. Leaves the script's id in
# script_pid and the announced port in port.
start_demo() {  # case-name environment...
    local name=$1 deadline=$((SECONDS + start_seconds))
    shift
    : >"$work/$name.out"
    env "$@" NIVO_BUILD_DIR="$build_dir" NIVO_DEMO_TEST_TAG="$tag" \
        "$run_script" --demo >"$work/$name.out" 2>&1 &
    script_pid=$!
    port=
    # The script's output is a file, so polling it is the way to see the announcement.
    until [[ $(<"$work/$name.out") =~ Server\ Port\ ([0-9]+) ]]; do
        if ! alive "$script_pid" || ((SECONDS >= deadline)); then
            fail "$name: no port announced; the script said: $(<"$work/$name.out")"
            kill -TERM "$script_pid" 2>/dev/null || true
            ended_cleanly "$name"
            return 1
        fi
        sleep 0.05
    done
    port=${BASH_REMATCH[1]}
}

# The program must be running (its process shows up once the script has launched it).
program_runs() {  # case-name
    local deadline=$((SECONDS + start_seconds))
    until [[ -n $(tagged_pid nivo-configurat) ]]; do
        if ((SECONDS >= deadline)); then fail "$1: the program is not running"; return 1; fi
        sleep 0.05
    done
}

# Waits for the script to end, then checks that nothing it started is left.
ended_cleanly() {  # case-name
    local deadline=$((SECONDS + stop_seconds)) left
    while alive "$script_pid"; do
        if ((SECONDS >= deadline)); then
            fail "$1: the script did not end"
            kill -KILL -- "-$script_pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    local status=0
    wait "$script_pid" 2>/dev/null || status=$?
    echo "$1: port $port, the script ended with status $status"
    script_pid=
    left=$(tagged)
    if [[ -n $left ]]; then
        fail "$1: processes left behind: $(tr '\n' ' ' <<<"$left")"
        tagged | while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done
    fi
}

check_demo() {  # case-name
    read_unit_42 "$port" || fail "$1: the simulator on port $port did not answer unit 42"
    program_runs "$1" || true
}

# 1. Port 1502 held (by this test, or already by someone else): the simulator moves to a
#    free port and the script names it; Ctrl+C ends everything.
exec {holder_fd}< <(exec "$build_dir/sim/nivo-station-sim" --tcp 127.0.0.1:1502 2>/dev/null)
holder_pid=$!
read -r -t 10 -u "$holder_fd" _ || true  # its announcement, or its end when 1502 is taken
if start_demo sigint QT_QPA_PLATFORM=offscreen; then
    [[ $port != 1502 ]] || fail "sigint: the script announced port 1502, which was taken"
    grep -q "Port 1502 is taken" "$work/sigint.out" || fail "sigint: the new port is not explained"
    check_demo sigint
    kill -INT -- "-$script_pid"  # as a terminal's Ctrl+C: to the script's process group
    ended_cleanly sigint
fi
kill -TERM "$holder_pid" 2>/dev/null || true
wait "$holder_pid" 2>/dev/null || true
holder_pid=
exec {holder_fd}<&-

# The XDG_RUNTIME_DIR the running program was given.
program_runtime_dir() {
    local pid vars v
    pid=$(tagged_pid nivo-configurat)
    [[ -n $pid ]] || return 0
    mapfile -d '' -t vars 2>/dev/null <"/proc/$pid/environ" || return 0
    for v in "${vars[@]}"; do
        if [[ $v == XDG_RUNTIME_DIR=* ]]; then echo "${v#XDG_RUNTIME_DIR=}"; fi
    done
}

# 2. No display and no desktop session: the program runs under Xvfb with a private runtime
#    folder, removed at the end; SIGTERM ends everything, the X server too.
if start_demo sigterm -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR; then
    check_demo sigterm
    [[ -n $(tagged_pid Xvfb) ]] || fail "sigterm: no X server was started"
    runtime=$(program_runtime_dir)
    if [[ -z $runtime || ! -d $runtime ]]; then
        fail "sigterm: the program has no runtime folder ('$runtime')"
    elif [[ $(stat -c %a "$runtime") != 700 ]]; then
        fail "sigterm: the runtime folder has mode $(stat -c %a "$runtime"), not 700"
    fi
    kill -TERM "$script_pid"
    ended_cleanly sigterm
    if [[ -n $runtime && -e $runtime ]]; then fail "sigterm: the runtime folder was left behind"; fi
    if grep -q "XDG_RUNTIME_DIR" "$work/sigterm.out"; then
        fail "sigterm: Qt warned about the runtime folder: $(<"$work/sigterm.out")"
    fi
fi

# 3. The program ends by itself: the script stops the simulator and ends.
if start_demo program-ends QT_QPA_PLATFORM=offscreen; then
    check_demo program-ends
    program=$(tagged_pid nivo-configurat)
    if [[ -n $program ]]; then kill -TERM "$program"; fi
    ended_cleanly program-ends
fi

((failures == 0)) && echo "run.sh --demo: all cases pass"
exit $((failures != 0))
