#!/usr/bin/env bash
# Hunts tests that fail only now and then: runs a workflow's tests COUNT
# times over (stopping each test at its first failure) while a parallel build
# of the project keeps every core busy, then prints each failing test with
# its output. The workflow must have been built.
#
# usage: bash tests/repeat.sh PRESET [COUNT [REGEX]]
#   bash tests/repeat.sh default 300 '^(Every/Streams|Typed/Terminal|Console/)'
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:?usage: bash tests/repeat.sh PRESET [COUNT [REGEX]]}
count=${2:-20}
regex=${3:-}

load=$(mktemp -d /tmp/repeat-load-XXXXXX)
log=$(mktemp /tmp/repeat-"$preset"-XXXXXX.log)
# The load runs in a process group of its own, ended with the script, and
# so do the tests, should the script be stopped.
stop() {
	[ -z "${tests:-}" ] || kill -- "$tests" 2>/dev/null || true
	[ -z "${loader:-}" ] || kill -- -"$loader" 2>/dev/null || true
	wait 2>/dev/null || true
	rm -rf "$load"
}
trap stop EXIT
trap 'exit 143' TERM INT HUP
cmake -S . -B "$load" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
set -m
(while :; do cmake --build "$load" --clean-first -j "$(nproc)" >/dev/null 2>&1; done) &
loader=$!
set +m

echo "$preset: $count repeats${regex:+ of $regex}, every core busy; log in $log"
start=$SECONDS
status=0
ctest --preset "$preset" --repeat until-fail:"$count" -j "$(nproc)" --output-on-failure \
	${regex:+-R "$regex"} >"$log" 2>&1 &
tests=$!
wait "$tests" || status=$?
tests=
echo "$preset: ctest exited $status after $((SECONDS - start)) s"
# Each failure's output, from its "***Failed" line to the next test's line,
# then ctest's summary.
awk '/\*\*\*[A-Z]/ && !/\*\*\*Skipped/ { show = 1; print; next }
     /^ *(Start +[0-9]+|Test +#[0-9]+):/ { show = 0 }
     /tests passed/ { show = 1 }
     show' "$log"
exit "$status"
