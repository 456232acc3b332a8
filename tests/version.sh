#!/usr/bin/env bash
# Each Windows program carries version information that names it, its
# version and its licence, as Explorer's Properties, Details shows them.
#
#   tests/version.sh VERSION PROGRAM.exe...
set -euo pipefail
version=$1
shift
status=0
for exe in "$@"; do
	name=${exe##*/}
	# The resource's strings are UTF-16: a name, then its value.
	info=$(strings -el "$exe" | sed -n '/^StringFileInfo$/,/^VarFileInfo$/p')
	for pair in "ProductName|konzola" "FileDescription|${name%.exe}: " \
		"FileVersion|$version" "ProductVersion|$version" "OriginalFilename|$name" \
		"LegalCopyright|Copyright (c) " "Comments|MIT License"; do
		if ! grep -A1 -x "${pair%%|*}" <<<"$info" | sed -n 2p | grep -qF "${pair#*|}"; then
			echo "$name: no ${pair%%|*} \"${pair#*|}...\" in its version information" >&2
			status=1
		fi
	done
done
exit "$status"
