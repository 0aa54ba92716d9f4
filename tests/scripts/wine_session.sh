# shellcheck shell=bash
# Sourced by the windows stage's scripts (windows_stage.sh, windows_qt_stage.sh,
# windows_installer_test.sh): one run's scratch folder and background programs, ended with the
# run, and the Wine prefix and X display the run's programs use.
# Set session_name (the words the script's failures begin with) before sourcing. pty_pair's
# pty_a and pty_b are the caller's to use.
# shellcheck disable=SC2034,SC2154
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Generous: a loaded machine, and Wine's first start in a new prefix takes ~10 s.
start_seconds=60

work=$(mktemp -d)
pids=()
own_prefix=false
session_cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Only a prefix of this run's own: a caller's Wine server is the caller's.
    if $own_prefix; then "$wineserver" -k 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap session_cleanup EXIT
fail() {
    echo "$session_name: $*" >&2
    exit 1
}

# Waits until `file` holds a line matching `pattern` and prints that line; fails after
# start_seconds.
await_line() {  # file pattern
    local end=$((SECONDS + start_seconds)) line
    while ((SECONDS < end)); do
        # Windows programs end their lines with CR LF. grep stops at the first match, which may
        # cut tr off: only the line found counts, not the pipe's status.
        line=$(tr -d '\r' <"$1" 2>/dev/null | grep -m1 -E "$2" || true)
        if [[ -n $line ]]; then
            echo "$line"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A pty pair joined by socat; its two ends' paths in pty_a and pty_b.
pty_pair() {  # name
    local log=$work/$1.log
    socat -d -d "pty,raw,echo=0,link=$work/$1-a" "pty,raw,echo=0,link=$work/$1-b" 2>"$log" &
    pids+=($!)
    await_line "$log" 'starting data transfer' >/dev/null || fail "no pty pair for $1"
    pty_a=$(readlink "$work/$1-a")
    pty_b=$(readlink "$work/$1-b")
}

# COMn of the prefix as the pty at `path`.
com_port() {  # n path
    ln -sfn "$2" "$WINEPREFIX/dosdevices/com$1"
}

# A Wine prefix and an X display of this run's own (console programs too: Wine wants one), with
# one Wine server: with --lasting-server for the whole run, so that no program waits for another
# to start it; with --transient-server it ends with the prefix's last program, so that
# `wineserver -w` tells when all of them (an uninstaller that copied itself away) are done.
start_wine() {  # --lasting-server | --transient-server
    echo "-- Wine prefix and display"
    own_prefix=true
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    # winemenubuilder would copy an installer's Start-menu entries into this machine's own menu.
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1366x768x24 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    local display
    display=$(await_line "$work/display" '^[0-9]+$') || fail "Xvfb did not start"
    export DISPLAY=:$display
    mkdir -p "$WINEPREFIX"
    # Its log apart: at its end it lists its objects on standard error.
    [[ $1 == --transient-server ]] || "$wineserver" -p 2>"$work/wineserver.log"
    "$wine" wineboot --init >/dev/null 2>&1 || fail "the Wine prefix did not start"
}
