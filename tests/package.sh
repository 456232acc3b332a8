#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs each
# program from there on one input: what a user installs must work as built.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
deb=$(ls build/konzola_*_*.deb)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

expect() { # program input output, both with printf escapes
	printf '%b' "$2" | "$root/usr/bin/$1" >"$root/out"
	if ! printf '%b' "$3" | cmp -s - "$root/out"; then
		echo "package: $1 wrote \"$(od -c "$root/out")\"" >&2
		exit 1
	fi
}
expect chargroup 'programiranje ram\n' 'Unesite string s\nUnesite string t\nrramrapoginje'
expect balancept 'a1b1a\n' 'Unesite string S\nPozicija balansa je: 2\n'
expect digitmax '352\n' 'Unesite prirodan trocifren broj M\n2 5 3\n532'

for program in chargroup balancept digitmax; do
	test -f "$root/usr/share/man/man1/$program.1"
done
dpkg-deb --field "$deb" Depends | grep -q libc6
echo "package: $deb ok"
