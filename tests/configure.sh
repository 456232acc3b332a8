#!/usr/bin/env bash
# What configure decides for a foreign build, read back from what it built:
# a folder reconfigured for another processor is that processor's through
# and through, and a missing runner is named with its Debian package, while
# a build without tests needs none.
#
#   tests/configure.sh
#
# Hiding a tool takes a mount namespace of its own, which needs root;
# elsewhere that half is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

fail() {
	echo "configure: $*" >&2
	exit 1
}

# aarch64, then armhf in the same folder, as each preset sets it.
build=$root/arm
cmake --preset linux-static-aarch64 -B "$build" >/dev/null
cmake --preset linux-static-armhf -B "$build" >/dev/null
cmake --build "$build" --target foreign >/dev/null
# The runner that the tests were given runs what was built: aarch64's would not.
mapfile -t runner < <(grep 'runner\[\]' "$build/tests/target.hpp" | grep -o '"[^"]*"' | tr -d '"')
said=$(printf 'ab b\n' | "${runner[@]}" "$build/foreign/stage/bin/chargroup" 2>&1) || true
[[ $said == $'Unesite string s\nUnesite string t\nba' ]] ||
	fail "the tests' runner, ${runner[*]}, ran the armhf chargroup as: $said"
cmake "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack >/dev/null)
tarball=$(ls "$build"/konzola-*-linux-armhf.tar.gz) || fail "no armhf tarball: $(ls "$build")"
mkdir "$root/unpacked"
tar -xzf "$tarball" -C "$root/unpacked"
for program in "$root"/unpacked/*/bin/*; do
	kind=$(file -b "$program")
	[[ $kind == "ELF 32-bit LSB executable, ARM, EABI5"* ]] ||
		fail "${program##*/} in the armhf tarball is $kind"
done
echo "configure: reconfigured for armhf, armhf throughout"

if [[ $(id -u) != 0 ]]; then
	echo "configure: hidden tools skipped: hiding one needs root"
	exit 0
fi
# Runs the command after path with path hidden: an empty folder, or a file
# that is no program.
without() {
	unshare --mount bash -c '
		if [[ -d $1 ]]; then mount -t tmpfs none "$1"; else mount --bind /dev/null "$1"; fi
		shift
		exec "$@"' - "$@"
}
# Configure stops saying what is missing; the same build without tests
# configures, and for Windows packs its ZIP.
hidden() { # preset path said
	local build=$root/$1 output
	if output=$(without "$2" cmake --preset "$1" -B "$build" 2>&1); then
		fail "$1 configured with $2 hidden"
	fi
	# CMake breaks a long message into lines.
	[[ $(tr -s ' \n' '  ' <<<"$output") == *"$3"* ]] || fail "$1 with $2 hidden said: $output"
	without "$2" cmake --preset "$1" -B "$build" -DBUILD_TESTING=OFF >/dev/null ||
		fail "$1 without tests failed to configure with $2 hidden"
	echo "configure: $1 with $2 hidden: $3"
}
hidden windows /usr/lib/wine "no wine to run the Windows programs in the tests: apt-get install wine64"
without /usr/lib/wine cmake --build "$root/windows" >/dev/null
(cd "$root/windows" && without /usr/lib/wine cpack >/dev/null)
ls "$root"/windows/konzola-*-win64.zip >/dev/null || fail "no ZIP without wine: $(ls "$root/windows")"
hidden linux-static-aarch64 /usr/bin/qemu-aarch64-static \
	"no qemu-aarch64 to run the Linux programs in the tests: apt-get install qemu-user-static"
