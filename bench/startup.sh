#!/usr/bin/env bash
# Start-up cost and memory of each program, against an empty C program.
#
#   bench/startup.sh [--check] [BINDIR]
#
# Instructions retired come from callgrind and repeat exactly; peak resident
# memory is the median of several runs of /usr/bin/time. With --check, only
# the instruction targets are judged (memory varies from run to run) and a
# miss is exit status 1.
set -euo pipefail

check=0
if [[ ${1-} == --check ]]; then
	check=1
	shift
fi
bindir=${1:-build/bin}
runs=9

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'int main(void){return 0;}\n' >"$work/empty.c"
gcc -O2 "$work/empty.c" -o "$work/empty"
printf '\n' >"$work/empty.in"

# A typical input for each program, and one with a token of 100 MB.
printf 'programiranje ram\n' >"$work/chargroup.in"
printf 'a1b1a\n' >"$work/balancept.in"
printf '352\n' >"$work/digitmax.in"
big() { head -c 100000000 /dev/zero | tr '\0' "$1"; printf %b "$2"; }
big a '\nb\n' >"$work/chargroup.big"
big 7 '\n' >"$work/balancept.big"
ln "$work/balancept.big" "$work/digitmax.big" # the same 100 MB of digits

instructions() { # program input
	# A rejected input exits 1, which is the point of that run, not a failure.
	valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/vg" \
		"$1" <"$2" >/dev/null 2>&1 || true
	sed -n 's/.*Collected : //p' "$work/vg" | grep . || { echo "no count for $1" >&2; exit 2; }
}

memory() { # program input: median peak RSS in KiB
	local i
	for ((i = 0; i < runs; i++)); do
		/usr/bin/time -f %M -o "$work/rss" "$1" <"$2" >/dev/null 2>&1 || true
		tail -n 1 "$work/rss"
	done | sort -n | sed -n "$(((runs + 1) / 2))p"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

verdict() { # ratio target
	if awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }'; then
		echo ok
	else
		echo MISSED
	fi
}

row() { printf '%-10s %-12s %12s %6s %6s %-6s %8s %6s %6s %s\n' "$@"; }

empty_ins=$(instructions "$work/empty" "$work/empty.in")
row program input instructions ratio target '' 'peak KiB' ratio target ''
if ((check)); then
	row empty - "$empty_ins" 1.000 - '' - - - ''
else
	empty_rss=$(memory "$work/empty" "$work/empty.in")
	row empty - "$empty_ins" 1.000 - '' "$empty_rss" 1.000 - ''
fi

missed=0
for p in chargroup balancept digitmax; do
	ins=$(instructions "$bindir/$p" "$work/$p.in")
	big_ins=$(instructions "$bindir/$p" "$work/$p.big")
	r=$(ratio "$ins" "$empty_ins")
	big_r=$(ratio "$big_ins" "$ins")
	v=$(verdict "$r" 1.15)
	big_v=$(verdict "$big_r" 1.5)
	if [[ $v$big_v != okok ]]; then
		missed=1
	fi
	if ((check)); then
		row "$p" typical "$ins" "$r" 1.15 "$v" - - - ''
		row "$p" '100 MB token' "$big_ins" "$big_r" 1.5 "$big_v" - - - ''
		continue
	fi
	rss=$(memory "$bindir/$p" "$work/$p.in")
	big_rss=$(memory "$bindir/$p" "$work/$p.big")
	mem_r=$(ratio "$big_rss" "$rss")
	row "$p" typical "$ins" "$r" 1.15 "$v" "$rss" "$(ratio "$rss" "$empty_rss")" - ''
	row "$p" '100 MB token' "$big_ins" "$big_r" 1.5 "$big_v" "$big_rss" "$mem_r" 1.1 "$(verdict "$mem_r" 1.1)"
done
echo 'Ratios: a typical input to the empty program, a 100 MB token to the typical input.'
echo 'Targets are upper bounds.'
if ((check)); then
	exit "$missed"
fi
