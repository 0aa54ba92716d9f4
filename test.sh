#!/usr/bin/env bash
# Builds everything and runs the whole test suite with ctest, headless:
#   0. the source checks: no #include across layers, every file formatted as .clang-format says,
#   1. the suite on a normal build,
#   1b. the Debian package built from that build's tree: lintian, the menu entry, the metainfo,
#       its file list, and the programs run from the unpacked package,
#   2. short runs of the soak and start-up benchmarks (they print figures; only a crash fails, or
#      a soak whose recording missed a successful read),
#   3. the two fuzz targets (reply parsers, client receive loops) for a fixed number of runs,
#   4. the suite again built with AddressSanitizer and UndefinedBehaviorSanitizer,
#   5. the suite again built with ThreadSanitizer (all but the interop tests, whose peers are
#      outside programs),
#   6. the Modbus client and the simulator cross-built for Windows and tested under Wine, their
#      serial tests over Wine COM ports mapped to ptys, and end to end against the Linux
#      programs (tests/scripts/windows_stage.sh; its end-to-end runs use the normal build's
#      simulator and client); when the Windows dependency cache is there, the zip and the
#      installer of ./package-windows.sh installed and uninstalled under Wine.
# NIVO_TEST_STAGES picks stages, e.g. NIVO_TEST_STAGES="main" ./test.sh for a quick run;
# NIVO_TEST_JOBS the parallel jobs of the builds and ctest (default: every core).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh --tests
export QT_QPA_PLATFORM=offscreen
jobs=${NIVO_TEST_JOBS:-$(nproc)}
stages=${NIVO_TEST_STAGES:-checks main package bench fuzz asan tsan windows}
soak_seconds=${NIVO_SOAK_SECONDS:-20}
fuzz_runs=${NIVO_FUZZ_RUNS:-2000000}
# The receive loops run a whole client per input, about ten times slower than the parsers: the
# same 20 s or so take a tenth of the runs.
fuzz_loop_runs=${NIVO_FUZZ_LOOP_RUNS:-200000}

has_stage() { [[ " $stages " == *" $1 "* ]]; }

run_suite() {  # build-dir [ctest args...]
    local dir=$1
    shift
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300 "$@"
}

if has_stage checks; then
    echo "== source checks"
    scripts/check-layers.sh
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
    echo "format: every file as .clang-format says"
fi

if has_stage main; then
    echo "== normal build"
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-test -j"$jobs"
    run_suite build-test
fi

if has_stage package; then
    echo "== Debian package (from the normal build's tree)"
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    tests/scripts/package_check.sh build-test
fi

if has_stage bench; then
    echo "== short benchmark runs (the long ones are run by hand; see README)"
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build-test -j"$jobs" --target bench_soak bench_startup bench_startup_baseline
    build-test/bench/bench_soak "$soak_seconds"
    build-test/bench/bench_startup 5
fi

if has_stage fuzz; then
    echo "== fuzzing the reply parsers ($fuzz_runs runs) and the clients' receive loops" \
        "($fuzz_loop_runs runs)"
    cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j"$jobs"
    fuzz_dir=$(mktemp -d)
    trap 'rm -rf "$fuzz_dir"' EXIT
    # target:seed-corpus:runs. Each run works on a copy of its seeds; crash files go to the
    # temporary directory too, never into the checkout. A failing run prints its whole output
    # (the crash report and the name of the input that caused it) and keeps the crash files.
    for spec in "reply_parser_fuzz:corpus:$fuzz_runs" \
        "receive_loop_fuzz:receive_loop_corpus:$fuzz_loop_runs"; do
        IFS=: read -r target seeds runs <<<"$spec"
        mkdir -p "$fuzz_dir/$target/corpus" "$fuzz_dir/$target/artifacts"
        cp fuzz/"$seeds"/* "$fuzz_dir/$target/corpus"/
        log=$fuzz_dir/$target/log
        if build-fuzz/"$target" -runs="$runs" \
            -artifact_prefix="$fuzz_dir/$target/artifacts/" "$fuzz_dir/$target/corpus" \
            >"$log" 2>&1; then
            tail -n 2 "$log"
        else
            cat "$log"
            kept=$(mktemp -d)
            cp -r "$fuzz_dir/$target/artifacts" "$kept"/
            echo "$target failed; crash files kept in $kept/artifacts" >&2
            exit 1
        fi
    done
fi

if has_stage asan; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIVO_SANITIZE=address,undefined \
        -DNIVO_BUILD_BENCH=OFF >/dev/null
    cmake --build build-asan -j"$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
        LSAN_OPTIONS=suppressions=$PWD/tests/sanitizers/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        run_suite build-asan
fi

if has_stage tsan; then
    echo "== ThreadSanitizer (every suite but interop)"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DNIVO_SANITIZE=thread \
        -DNIVO_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan -j"$jobs"
    # Qt is not built with ThreadSanitizer: its own loads and stores are invisible, and its
    # locks are futex-based and invisible too. Without ignore_noninstrumented_modules the
    # memcpy/memmove that Qt's thread pool makes on its job queue under such a lock would be
    # reported as a race between two of Qt's own threads. Our code is instrumented and fully
    # checked either way, with no suppressions. die_after_fork=0: tests that run a whole program
    # fork while the simulator's threads run; the child only sets itself up and execs.
    TSAN_OPTIONS="halt_on_error=1:ignore_noninstrumented_modules=1:die_after_fork=0:second_deadlock_stack=1" \
        run_suite build-tsan -L 'modbus|sim|app|core|ui|values|commands|connection|measure|trend|record|cli|mqtt|monitor|soiling'
fi

if has_stage windows; then
    echo "== Windows: the Modbus client and the simulator under Wine"
    # Its packages only when it runs: mingw-w64 and Wine are large.
    scripts/install-deps.sh --windows
    tests/scripts/windows_stage.sh "$jobs"
fi
