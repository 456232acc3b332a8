#!/usr/bin/env bash
# Runs every test of the programs with each program alone in an empty root,
# as on a machine with nothing installed: only a static program passes.
#
#   tests/empty_root.sh PROGRAM_TESTS
#
# chroot needs root; elsewhere the run is skipped (status 77).
set -euo pipefail
if [[ $(id -u) != 0 ]]; then
	echo "empty_root: skipped: chroot needs root"
	exit 77
fi
# The harness's own tests run a helper that is not static.
HARNESS_EMPTY_ROOT=1 exec "$1" --gtest_filter='-Harness.*'
