#!/usr/bin/env bash
# A program's manual page against its --help: the same switches, no more and no fewer, so the
# two can't drift apart; and the page renders without a warning from man.
# Usage: manual_page_test.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program=$1
page=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

switches() { grep -oE '(^|[^a-zA-Z0-9-])--?[a-z][a-z0-9-]*' | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u; }

help=$("$program" --help) || fail "$program --help failed"
# In the page's source a switch is written with escaped hyphens: \-\-tcp.
in_help=$(switches <<<"$help")
in_page=$(sed -e 's/\\-/-/g' "$page" | switches)
[[ -n $in_help ]] || fail "no switch found in $program --help"
only_help=$(comm -23 <(echo "$in_help") <(echo "$in_page"))
only_page=$(comm -13 <(echo "$in_help") <(echo "$in_page"))
[[ -z $only_help ]] || fail "in --help but not in $page: $(echo $only_help)"
[[ -z $only_page ]] || fail "in $page but not in --help: $(echo $only_page)"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null) || true
[[ -z $warnings ]] || fail "man warns about $page: $warnings"

((failures == 0)) && echo "$(basename "$page"): the switches of --help, and no warnings"
exit $((failures != 0))
