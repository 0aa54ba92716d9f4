#!/usr/bin/env bash
# The Windows dependency script without building anything:
#  - the deb-src entries it makes from apt source files: this release's Debian suites with
#    their keys, from one-line and deb822 files; other suites, disabled stanzas and inline keys
#    left out, trusted=yes not carried over, each URI and suite once;
#  - against stand-ins for dpkg-query, apt-get, cmake and make, with pinned OpenSSL and
#    Mosquitto versions (so no source index is needed): a cache whose dependencies are all
#    marked built makes a second run do nothing, and a cache missing one makes it fetch exactly
#    that one.
# Usage: windows_deps_test.sh SCRIPT_DIR (scripts/windows)
set -euo pipefail
script_dir=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- deb-src entries ---
cat >"$tmp/a.list" <<'EOF'
# a comment
deb [arch=amd64 signed-by=/k/debian.gpg] http://mirror.example/debian bookworm main contrib # why
deb-src http://mirror.example/debian bookworm main
deb [trusted=yes] http://other.example/debian bookworm-security main
deb http://third.example/apt stable main
EOF
cat >"$tmp/b.sources" <<'EOF'
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-updates bookworm-backports
Components: main
Signed-By: /k/debian.gpg

Types: deb
URIs: http://inline.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 xyz

Types: deb deb-src
URIs: http://off.example/debian
Suites: bookworm
Components: main
Enabled: no
EOF
expected="deb-src [signed-by=/k/debian.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://other.example/debian bookworm-security main
deb-src [signed-by=/k/debian.gpg] http://mirror.example/debian bookworm-updates main"
actual=$(awk -v codename=bookworm -f "$script_dir/deb-src-entries.awk" "$tmp/a.list" "$tmp/b.sources")
[[ $actual == "$expected" ]] || fail "deb-src entries: expected
$expected
got
$actual"

# --- a second run does nothing ---
mkdir "$tmp/bin"
cat >"$tmp/bin/dpkg-query" <<'EOF'
#!/bin/sh
# every package installed; the qt6-*-dev packages at fixed versions
for last; do :; done
case "$*" in
*source:Package*)
    case "$last" in
    qt6-base-dev) echo "qt6-base 6.4.2+dfsg-10" ;;
    *) exit 1 ;;
    esac ;;
*) printf 'install ok installed' ;;
esac
EOF
# Every tool fails, but reading the index, which finds nothing.
for tool in apt-get apt-cache cmake make dpkg-source; do
    printf '#!/bin/sh\necho "%s $*" >>"$STUB_LOG"\ncase "$*" in *" update"*) exit 0 ;; esac\nexit 100\n' \
        "$tool" >"$tmp/bin/$tool"
done
chmod +x "$tmp"/bin/*
export STUB_LOG="$tmp/log" NIVO_WINDOWS_DEPS="$tmp/cache"
pins=(--pin openssl=3.0.20-1~deb12u2 --pin mosquitto=2.0.11-1.2+deb12u2)
run() { PATH="$tmp/bin:$PATH" bash "$script_dir/build-deps.sh" --jobs 2 "${pins[@]}" "$@"; }

: >"$STUB_LOG"
dir=$(run --print-dir 2>"$tmp/err") || fail "--print-dir failed: $(cat "$tmp/err")"
[[ $dir == "$tmp/cache/qt6.4.2-openssl3.0.20-mosquitto2.0.11-"* ]] ||
    fail "--print-dir: the folder is not named after the versions: $dir"
mkdir -p "$dir/.built"
for name in qt6-base openssl mosquitto; do
    echo "1 1 1" >"$dir/.built/$name"
done
out=$(run 2>&1) || fail "second run failed: $out"
[[ $out == *"nothing to do"* ]] || fail "second run: expected 'nothing to do', got: $out"
[[ ! -s $STUB_LOG ]] || fail "second run ran tools: $(cat "$STUB_LOG")"

rm "$dir/.built/mosquitto"
status=0
out=$(run 2>&1) || status=$?
[[ $status -ne 0 ]] || fail "a run with mosquitto missing and a failing apt-get succeeded: $out"
grep -q "apt-get .*source .*mosquitto=2.0.11-1.2+deb12u2" "$STUB_LOG" ||
    fail "a run with mosquitto missing did not fetch it: $(cat "$STUB_LOG")"
! grep -q "source .*qt6-base" "$STUB_LOG" || fail "a run with only mosquitto missing fetched Qt"

if [[ $failures -gt 0 ]]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "windows dependency script: entries, second run and a missing dependency as expected"
