#!/usr/bin/env bash
# Each Windows program carries version information that names it, its
# version and its licence, as Explorer's Properties, Details shows them,
# in the programs' language.
#
#   tests/version.sh OBJDUMP VERSION PROGRAM.exe...
set -euo pipefail
objdump=$1
version=$2
shift 2
status=0
for exe in "$@"; do
	name=${exe##*/}
	# The resource's strings are UTF-16: a name, then its value.
	info=$(strings -el "$exe" | sed -n '/^StringFileInfo$/,/^VarFileInfo$/p')
	for pair in "ProductName|konzola" \
		"FileVersion|$version" "ProductVersion|$version" "OriginalFilename|$name" \
		"LegalCopyright|Copyright (c) " "Comments|MIT License"; do
		if ! grep -A1 -x "${pair%%|*}" <<<"$info" | sed -n 2p | grep -qF "${pair#*|}"; then
			echo "$name: no ${pair%%|*} \"${pair#*|}...\" in its version information" >&2
			status=1
		fi
	done
	# The description, which Properties and Task Manager show, is the Serbian
	# Latin page's NAME, letters such as č included: sought as UTF-16 bytes,
	# the name, its NUL and padding to 32 bits, the value and its NUL.
	page=$(dirname "$0")/../man/sr@latin/${name%.exe}.1
	description="${name%.exe}: $(sed -n '/^\.SH IME$/{n;s/^[a-z]* \\- //p;}' "$page")"
	utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d " \n"; }
	if ! od -An -v -tx1 "$exe" | tr -d " \n" |
		grep -qE "$(utf16 FileDescription)0000(0000)?$(utf16 "$description")0000"; then
		echo "$name: its FileDescription is not \"$description\"" >&2
		status=1
	fi
	# In the programs' language, Serbian Latin (Serbia), 0x241A, and in
	# Unicode, code page 1200: the strings' block is named for the two, and
	# the translation holds them as 16-bit numbers after its name, padded to
	# 32 bits.
	if [[ $(grep -A1 -x StringFileInfo <<<"$info" | sed -n 2p) != 241A04B0 ]] ||
		! LC_ALL=C grep -qaP 'T\x00r\x00a\x00n\x00s\x00l\x00a\x00t\x00i\x00o\x00n\x00\x00\x00(\x00\x00)?\x1a\x24\xb0\x04' "$exe"; then
		echo "$name: its version information is not marked Serbian Latin (Serbia), Unicode" >&2
		status=1
	fi
	# The resource itself is filed under that language too: the language
	# entry below the version resource's type, 16.
	language=$("$objdump" -p "$exe" | awk '
		/Type Table/ { types = 1; next }
		types && /Entry: ID: 0x000010,/ { version = 1 }
		version && /Language Table/ { table = 1; next }
		table && /Entry: ID:/ { sub(/,.*/, ""); print $NF; exit }')
	if [[ $language != 0x00241a ]]; then
		echo "$name: its version resource is filed under language ${language:-none}, not 0x241A" >&2
		status=1
	fi
done
exit "$status"
