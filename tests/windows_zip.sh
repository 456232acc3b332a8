#!/usr/bin/env bash
# The same commit, cloned into two folders and built for Windows one after
# the other, gives the same ZIP, byte for byte, as the Debian package does:
# anyone can check that the programs were built from this source. And the
# texts in it are ones that Notepad opens cleanly, and name only its files.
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

# Its texts open cleanly in Notepad: .txt, UTF-8, every line ending in CR LF.
zip=$(ls "$root"/a/build-windows/konzola-*-win64.zip)
texts=$(unzip -Z1 "$zip" | grep -v -e '/$' -e '\.exe$')
echo "$texts"
for name in LICENSE.txt README.txt doc/chargroup.en.txt doc/digitmax.sr-Latn.txt; do
	grep -qx "[^/]*/$name" <<<"$texts" || {
		echo "windows zip: no $name" >&2
		exit 1
	}
done
while read -r text; do
	unzip -p "$zip" "$text" >"$root/text"
	if [[ $text != *.txt ]] || ! iconv -f UTF-8 -t UTF-8 "$root/text" >/dev/null ||
		grep -qv $'\r$' "$root/text" || [[ $(tail -c2 "$root/text" && echo .) != $'\r\n.' ]]; then
		echo "windows zip: $text is not UTF-8 text with CR LF line ends" >&2
		exit 1
	fi
done <<<"$texts"

# The README's headings are underlined to their length in characters, which
# for a letter such as č is not its length in bytes.
(
	export LC_ALL=C.UTF-8
	above=
	while IFS= read -r line; do
		if [[ -n $above && $line =~ ^(=+|-+)$ && ${#line} != "${#above}" ]]; then
			echo "windows zip: README.txt underlines \"$above\" with ${#line} characters" >&2
			exit 1
		fi
		above=$line
	done < <(unzip -p "$zip" '*/README.txt' | tr -d '\r')
)

# Each text says how to run a program in PowerShell, give it a file and see
# its status there, what changes the letters on the way, and how to save an
# input file in Notepad, with what a BOM and UTF-16 do; each half of the
# README, also the first run as Windows meets it. Phrases are sought with
# their blanks and line ends as one blank, as a text wraps them.
says() { # WHERE TEXT PHRASE...
	local where=$1 flat
	flat=$(tr -s ' \r\n' '   ' <<<"$2")
	shift 2
	for phrase in "$@"; do
		[[ $flat == *"$phrase"* ]] || {
			echo "windows zip: $where does not say \"$phrase\"" >&2
			exit 1
		}
	done
}
shell=('Get-Content ulaz.txt |' 'cmd /c "' '$LASTEXITCODE' '%ERRORLEVEL%' '$OutputEncoding'
	'PowerShell 7' 'ANSI' 'Notepad' 'BOM' 'UTF-16' 'EF BB BF' 'FF FE' 'NUL')
readme=$(unzip -p "$zip" '*/README.txt')
english=$(sed -n '/^konzola .* for Windows/,$p' <<<"$readme")
serbian=${readme%%"$english"}
name=${zip##*/}
declare -A ten=([serbian]='Windowsa 10' [english]='Windows 10')
# Both of Microsoft's pages on Smart App Control, each by its title.
for half in serbian english; do
	says "README.txt ($half)" "${!half}" "${shell[@]}" '.\digitmax.exe' "The '<' operator" \
		'SmartScreen' 'Smart App Control overview' 'What is Smart App Control?' '22572' \
		"certutil -hashfile $name SHA256" "$name.sha256" '65001' "${ten[$half]}" '1250' '437' \
		'izlaz.txt 2> greske.txt' 'type'
done
while read -r text; do
	[[ $text == */doc/*.txt ]] || continue
	program=${text##*/}
	says "$text" "$(unzip -p "$zip" "$text")" "${shell[@]}" ".\\${program%%.*}.exe"
done <<<"$texts"
# The checksum that the README says to compare is the ZIP's own.
[[ $(cut -d' ' -f1 "$zip.sha256") == $(sha256sum "$zip" | cut -d' ' -f1) ]] || {
	echo "windows zip: $name.sha256 does not hold the ZIP's SHA-256" >&2
	exit 1
}

# The texts name only files that the ZIP holds: a program's text in any
# language, or a file in capitals; izlaz.txt and the like are the user's.
programs=$(unzip -Z1 "$zip" | sed -n 's|.*/\([a-z]*\)\.exe$|\1|p' | paste -sd '|')
[[ -n $programs ]] || {
	echo "windows zip: no programs" >&2
	exit 1
}
while read -r text; do
	for named in $(unzip -p "$zip" "$text" |
		grep -oE "\\b(($programs)[A-Za-z0-9.@_-]*|[A-Z]+)\\.txt\\b" | sort -u); do
		[[ $'\n'$texts$'\n' == *"/$named"$'\n'* ]] || {
			echo "windows zip: $text names $named, which the ZIP does not hold" >&2
			exit 1
		}
	done
done <<<"$texts"
echo "windows zip: ok"
