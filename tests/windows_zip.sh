#!/usr/bin/env bash
# The same commit, cloned into two folders and built for Windows one after
# the other, gives the same ZIP, byte for byte, as the Debian package does:
# anyone can check that the programs were built from this source.
#
#   tests/windows_zip.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The build takes its time stamps from the commit by itself.
unset SOURCE_DATE_EPOCH
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for copy in a b; do
	git clone -q . "$root/$copy"
	# No tests: they are the windows workflow's; the ZIP is what counts here.
	(cd "$root/$copy" && cmake --preset windows -DBUILD_TESTING=OFF >/dev/null &&
		cmake --build --preset windows >/dev/null &&
		cd build-windows && cpack -G ZIP >/dev/null)
	# A second later, so that any time of the build would show.
	sleep 1
done
sums=$(cd "$root" && sha256sum {a,b}/build-windows/konzola-*-win64.zip)
echo "$sums"
if [[ $(awk '{ print $1 }' <<<"$sums" | sort -u | wc -l) != 1 ]]; then
	cmp -l "$root"/{a,b}/build-windows/konzola-*-win64.zip | head >&2 || true
	echo "windows zip: two builds of $(git rev-parse --short HEAD) in a and b differ" >&2
	exit 1
fi
echo "windows zip: ok"
