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
IFS=$'\t' read -r program prompts typed output < <(cmake -P cmake/program-table.cmake)
said=$(printf '%b' "$typed" | "${runner[@]}" "$build/foreign/stage/bin/$program" 2>&1) || true
[[ $said == "$(printf '%b' "$prompts$output")" ]] ||
	fail "the tests' runner, ${runner[*]}, ran the armhf $program as: $said"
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
# What the preset's toolchain runs its programs with, as a build without
# tests, which needs no runner, wrote it to foreign/target.cmake: the word
# of the runner that is the tool, the tool's name and its Debian package.
runner_of() { # preset
	local build=$root/$1 line word
	cmake --preset "$1" -B "$build" -DBUILD_TESTING=OFF >/dev/null
	while read -r line; do
		line=${line#set(PROGRAMS_}
		line=${line%)}
		line=${line//\"/}
		case $line in
		SYSTEM\ *) system=${line#* } ;;
		RUNNER\ *) IFS=';' read -ra words <<<"${line#* }" ;;
		RUNNER_NAME\ *) name=${line#* } ;;
		RUNNER_PACKAGE\ *) package=${line#* } ;;
		esac
	done <"$build/foreign/target.cmake"
	tool=
	for word in "${words[@]}"; do
		[[ -z $tool && $word == /* && -x $word && ${word##*/} == "$name"* ]] && tool=$word
	done
	[[ -n $tool && -n $package ]] || fail "$1 names no runner: $(cat "$build/foreign/target.cmake")"
}
# With the tool hidden, configure stops saying what is missing; the same
# build without tests configures.
hidden() { # preset
	local build=$root/$1 output said
	runner_of "$1"
	said="no $name to run the $system programs in the tests: apt-get install $package"
	if output=$(without "$tool" cmake --preset "$1" -B "$build" -DBUILD_TESTING=ON 2>&1); then
		fail "$1 configured with $tool hidden"
	fi
	# CMake breaks a long message into lines.
	[[ $(tr -s ' \n' '  ' <<<"$output") == *"$said"* ]] || fail "$1 with $tool hidden said: $output"
	without "$tool" cmake --preset "$1" -B "$build" -DBUILD_TESTING=OFF >/dev/null ||
		fail "$1 without tests failed to configure with $tool hidden"
	echo "configure: $1 with $tool hidden: $said"
}
hidden windows
# Without wine, the Windows build still packs its ZIP.
without "$tool" cmake --build "$root/windows" >/dev/null
(cd "$root/windows" && without "$tool" cpack >/dev/null)
ls "$root"/windows/konzola-*-win64.zip >/dev/null || fail "no ZIP without wine: $(ls "$root/windows")"
hidden linux-static-aarch64
