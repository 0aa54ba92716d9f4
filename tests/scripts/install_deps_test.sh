#!/usr/bin/env bash
# The package installer against stand-ins for dpkg-query, id, apt-get and sudo, with two
# packages missing: as root it runs apt-get itself (on a minimal system there is no sudo), as
# a user it goes through sudo, and as a user without sudo it installs nothing and stops with
# one sentence that names the missing packages.
# Usage: install_deps_test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail
script=$1
bash=$(command -v bash)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir "$stubs/bin" "$stubs/sudo"
ln -s "$(command -v grep)" "$stubs/bin/grep"
cat >"$stubs/bin/dpkg-query" <<'EOF'
#!/bin/sh
# every package is installed but cmake and xauth
for last; do :; done
case "$last" in cmake|xauth) exit 1 ;; esac
printf 'install ok installed'
EOF
cat >"$stubs/bin/id" <<'EOF'
#!/bin/sh
echo "$STUB_UID"
EOF
cat >"$stubs/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
EOF
cat >"$stubs/sudo/sudo" <<'EOF'
#!/bin/sh
printf 'sudo ' >>"$STUB_LOG"
exec "$@"
EOF
chmod +x "$stubs"/bin/* "$stubs/sudo/sudo"

install() {  # uid path: runs the script; its status in $status, its output in out/err
    : >"$stubs/log"
    status=0
    env -i PATH="$2" STUB_UID="$1" STUB_LOG="$stubs/log" "$bash" "$script" \
        >"$stubs/out" 2>"$stubs/err" || status=$?
}

apt_calls="apt-get update -qq
apt-get install -y -qq --no-install-recommends cmake xauth"

install 0 "$stubs/bin"
[[ $status -eq 0 ]] || fail "as root without sudo: exit status $status: $(<"$stubs/err")"
[[ $(<"$stubs/log") == "$apt_calls" ]] || fail "as root without sudo: calls were: $(<"$stubs/log")"

install 1000 "$stubs/bin:$stubs/sudo"
[[ $status -eq 0 ]] || fail "as a user with sudo: exit status $status: $(<"$stubs/err")"
[[ $(<"$stubs/log") == "$(sed 's/^/sudo /' <<<"$apt_calls")" ]] ||
    fail "as a user with sudo: calls were: $(<"$stubs/log")"

install 1000 "$stubs/bin"
[[ $status -ne 0 ]] || fail "as a user without sudo: exit status 0"
[[ -z $(<"$stubs/log") ]] || fail "as a user without sudo: calls were: $(<"$stubs/log")"
err=$(<"$stubs/err")
if [[ $err == *$'\n'* || $err != *"apt-get install cmake xauth"* ]]; then
    fail "as a user without sudo: not one sentence naming cmake and xauth: $err"
fi
[[ -z $(<"$stubs/out") ]] || fail "as a user without sudo: printed $(<"$stubs/out")"

((failures == 0)) && echo "install-deps: all cases pass"
exit $((failures != 0))
