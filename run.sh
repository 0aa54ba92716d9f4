#!/usr/bin/env bash
# Builds a release build and starts NIVO Configurator.
#   ./run.sh          the program alone
#   ./run.sh --demo   also a station simulator on 127.0.0.1 (Modbus TCP, port 1502, slave ID 42)
set -euo pipefail
cd "$(dirname "$0")"

demo=0
case "${1:-}" in
    --demo) demo=1 ;;
    "") ;;
    *) echo "usage: $0 [--demo]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DNIVO_BUILD_TESTS=OFF -DNIVO_BUILD_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)"

if [[ $demo -eq 1 ]]; then
    port=1502
    if ! build-release/sim/nivo-station-sim --tcp "127.0.0.1:$port" >build-release/sim.out 2>&1 &
    then
        echo "could not start the simulator" >&2; exit 1
    fi
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null || true' EXIT
    sleep 0.5
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        # port taken: let the simulator pick a free one
        build-release/sim/nivo-station-sim --tcp 127.0.0.1:0 >build-release/sim.out 2>&1 &
        sim_pid=$!
        sleep 0.5
        port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' build-release/sim.out | head -n 1)
    fi
    echo "Station simulator running: File → Connect, choose \"Modbus TCP/IP\","
    echo "IP Address 127.0.0.1, Server Port $port, slave ID 42, then \"Connect TCP/IP\"."
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display found: starting under Xvfb (set QT_QPA_PLATFORM=offscreen to run headless)." >&2
    exec_prefix=(xvfb-run -a)
else
    exec_prefix=()
fi
"${exec_prefix[@]}" build-release/app/nivo-configurator
