#!/usr/bin/env bash
# Builds the Debian package, runs each program from it on one input, checks
# that lintian finds nothing to say of it, and that the same commit built in
# two fresh clones gives the same bytes: what a user installs must work as
# built, and anyone can check that it was built from this source.
#
#   tests/package.sh [arm64 | armhf]
#
# With a Debian architecture, the package is cross-built for it (preset
# package-ARCH) and its programs run under the emulator that the toolchain
# names, QEMU with the cross C library's loader.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=package${1:+-$1}

# The build takes its time stamps from the commit by itself.
unset SOURCE_DATE_EPOCH
cmake --workflow --preset "$preset"
deb=$(ls "build-$preset"/konzola_*_*.deb)
# What runs the programs here: for a cross build, what its toolchain named.
run=()
if [[ -f build-$preset/foreign/target.cmake ]]; then
	IFS=';' read -ra run < <(sed -n 's/^set(PROGRAMS_RUNNER "\(.*\)")$/\1/p' \
		"build-$preset/foreign/target.cmake")
fi
(cd "build-$preset" && sha256sum -c --quiet "${deb##*/}.sha256")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Each program's typical run, as programs.json gives it.
while IFS=$'\t' read -r program prompts typed output; do
	printf '%b' "$typed" | "${run[@]}" "$root/usr/bin/$program" >"$root/out"
	if ! printf '%b' "$prompts$output" | cmp -s - "$root/out"; then
		echo "package: $program wrote \"$(od -c "$root/out")\"" >&2
		exit 1
	fi
done < <(cmake -P cmake/program-table.cmake)

# Each program that the package holds has its page in every edition.
for program in $(ls "$root/usr/bin"); do
	for edition in '' sr/ sr@latin/; do
		gzip -t "$root/usr/share/man/${edition}man1/$program.1.gz"
	done
done
# What the machine that installs it calls the C library, not a cross package.
dpkg-deb --field "$deb" Depends | grep -Eq '^libc6 \(>= [0-9.]+\)'
if dpkg-deb --field "$deb" Depends | grep -E ':|-cross'; then
	echo "package: $deb depends on a cross package" >&2
	exit 1
fi

# Every tag counts, down to the pedantic and experimental ones.
lintian --pedantic --display-info --display-experimental "$deb" >"$root/lintian" 2>&1 || true
if grep -E '^[EWIPX]: ' "$root/lintian"; then
	echo "package: lintian reports on $deb" >&2
	exit 1
fi

# Two fresh clones in different folders, built apart, give the same bytes;
# so do two copies of the source without git, which date it by the changelog.
same() { # folder folder
	local sums
	sums=$(cd "$root" && sha256sum "$1/build-$preset"/*.deb "$2/build-$preset"/*.deb)
	echo "$sums"
	if [[ $(awk '{ print $1 }' <<<"$sums" | sort -u | wc -l) != 1 ]]; then
		echo "package: two builds of $(git rev-parse --short HEAD) in $1 and $2 differ" >&2
		exit 1
	fi
}
for copy in a b c d; do
	case $copy in
	a | b) git clone -q . "$root/$copy" ;;
	*) mkdir "$root/$copy" && git archive HEAD | tar -x -C "$root/$copy" ;;
	esac
	(cd "$root/$copy" && cmake --workflow --preset "$preset" >/dev/null)
done
same a b
same c d
echo "package: $deb ok"
