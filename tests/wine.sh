#!/usr/bin/env bash
# Starts or stops the wine that runs the Windows programs in the tests.
#
#   tests/wine.sh start|stop RUNNER...
#
# RUNNER is the command that runs a Windows program here, as the toolchain
# gives it: env, the variables it sets (WINEPREFIX), then wine.
#
# A wine server that stays up between programs starts each in a few tens of
# milliseconds instead of seconds. It is ended at stop, and by itself ten
# minutes after its last program, should stop never come.
set -euo pipefail
action=$1
shift
for word in "$@"; do
	case $word in
	*=*) export "${word?}" ;;
	*env) ;;
	*) wine=$word ;;
	esac
done
: "${WINEPREFIX:?the runner sets no WINEPREFIX}" "${wine:?the runner names no wine}"
export WINEDEBUG=-all
server=$(dirname "$wine")/wineserver
case $action in
start)
	mkdir -p "$WINEPREFIX"
	# One left from a run that was cut short would not take -p.
	"$server" -k 2>/dev/null && "$server" -w || true
	# Its descriptors not the test's, or ctest would wait for it to end. What
	# it says of its own failures (a protocol error, a registry it cannot
	# save) is the only account of a program it ended; kept in the prefix.
	"$server" -p600 </dev/null >/dev/null 2>>"$WINEPREFIX/wineserver.log"
	# A new prefix's first start writes to stderr; the tests' starts must not.
	"$wine" wineboot --init >/dev/null 2>&1
	;;
stop)
	"$server" -k || true
	;;
esac
