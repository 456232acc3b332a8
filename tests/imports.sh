#!/usr/bin/env bash
# Each Windows program imports only DLLs that every Windows has: no libssp,
# libgcc, libstdc++ or winpthread, which a bare machine lacks.
#
#   tests/imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for exe in "$@"; do
	dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
	echo "${exe##*/}:" $dlls
	while read -r dll; do
		case ${dll,,} in
		kernel32.dll | msvcrt.dll | advapi32.dll) ;;
		*)
			echo "${exe##*/} needs $dll, which Windows does not ship" >&2
			status=1
			;;
		esac
	done <<<"$dlls"
done
exit "$status"
