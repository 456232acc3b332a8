#!/usr/bin/env bash
# Start-up cost and memory of each program, against an empty C program, and
# the cost of reading long input, against the same reads written with scanf.
#
#   bench/startup.sh [--check] [BINDIR [DYNAMIC_BINDIR]]
#
# With DYNAMIC_BINDIR, BINDIR holds a static build, and each program's
# start-up is also set against the dynamic build in DYNAMIC_BINDIR.
#
# Instructions retired come from callgrind and repeat exactly; peak resident
# memory is the median of several runs of /usr/bin/time. The cost of a byte
# of leading white space (and of leading zeros for digitmax) is what 4 MiB of
# them add to a short input, in instructions a byte, next to scanf's "%s" or
# "%d" over the same bytes; the best wall time of three on 200 MB is set next
# to cat's. Each program's heap allocations are counted too: there should be
# none. With --check, only the instruction and allocation targets are judged
# (memory and time vary from run to run) and a miss is exit status 1.
set -euo pipefail

check=0
if [[ ${1-} == --check ]]; then
	check=1
	shift
fi
bindir=${1:-build/bin}
dynamic=${2-}
runs=9

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'int main(void){return 0;}\n' >"$work/empty.c"
gcc -O2 "$work/empty.c" -o "$work/empty"
# The reads as the plain programs would make them: a token into 20 bytes, and
# a number.
printf '#include <stdio.h>\nint main(void){char s[20];scanf("%%s",s);puts(s);return 0;}\n' \
	>"$work/scanf_s.c"
printf '#include <stdio.h>\nint main(void){int M=0;scanf("%%d",&M);printf("%%d",M);return 0;}\n' \
	>"$work/scanf_d.c"
gcc -O2 "$work/scanf_s.c" -o "$work/scanf_s"
gcc -O2 "$work/scanf_d.c" -o "$work/scanf_d"
printf '\n' >"$work/empty.in"

# The programs, each with its typical input as programs.json gives it, and
# one with a token of 100 MB.
programs=()
while IFS=$'\t' read -r program prompts typed output; do
	programs+=("$program")
	printf '%b' "$typed" >"$work/$program.in"
done < <(cmake -P "$(dirname "$0")/../cmake/program-table.cmake")
big() { head -c 100000000 /dev/zero | tr '\0' "$1"; printf %b "$2"; }
big a '\nb\n' >"$work/chargroup.big"
big 7 '\n' >"$work/balancept.big"
ln "$work/balancept.big" "$work/digitmax.big" # the same 100 MB of digits

# What each program and its scanf twin read after 4 MiB of blanks or zeros:
# name program twin tail lead.
lead=$((4 << 20))
long_rows=(
	"chargroup blanks|chargroup|scanf_s|ab b\n| "
	"balancept blanks|balancept|scanf_s|a1b1a\n| "
	"digitmax blanks|digitmax|scanf_d|352\n| "
	"digitmax zeros|digitmax|scanf_d|352\n|0"
)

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
declare -A typical # each program's count on its typical input, used again below
for p in "${programs[@]}"; do
	ins=$(instructions "$bindir/$p" "$work/$p.in")
	typical[$p]=$ins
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
echo

if [[ -n $dynamic ]]; then
	printf '%-10s %12s %12s %6s %6s %s\n' program static dynamic ratio target ''
	for p in "${programs[@]}"; do
		ins=${typical[$p]}
		dyn_ins=$(instructions "$dynamic/$p" "$work/$p.in")
		r=$(ratio "$ins" "$dyn_ins")
		v=$(verdict "$r" 0.6)
		[[ $v == ok ]] || missed=1
		printf '%-10s %12s %12s %6s %6s %s\n' "$p" "$ins" "$dyn_ins" "$r" 0.6 "$v"
	done
	echo 'Start-up in instructions on a typical input, the static build to the dynamic one.'
	echo
fi

seconds() { # program input: the best wall time of three runs
	local i start end
	for ((i = 0; i < 3; i++)); do
		start=$(date +%s.%N)
		"$1" <"$2" >/dev/null 2>&1 || true
		end=$(date +%s.%N)
		awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
	done | sort -n | head -n 1
}

per_byte() { # long short bytes
	awk -v l="$1" -v s="$2" -v n="$3" 'BEGIN { printf "%.2f", (l - s) / n }'
}

row2() { printf '%-17s %10s %10s %-6s %10s %10s %10s\n' "$@"; }
row2 input 'ins/byte' 'scanf' '' 's/200MB' 'scanf s' 'cat s'
for entry in "${long_rows[@]}"; do
	IFS='|' read -r name program twin tail byte <<<"$entry"
	printf '%b' "$tail" >"$work/short.in"
	{ head -c "$lead" /dev/zero | tr '\0' "$byte"; printf '%b' "$tail"; } >"$work/long.in"
	ins=$(per_byte "$(instructions "$bindir/$program" "$work/long.in")" \
		"$(instructions "$bindir/$program" "$work/short.in")" "$lead")
	twin_ins=$(per_byte "$(instructions "$work/$twin" "$work/long.in")" \
		"$(instructions "$work/$twin" "$work/short.in")" "$lead")
	v=$(verdict "$ins" "$twin_ins")
	[[ $v == ok ]] || missed=1
	if ((check)); then
		row2 "$name" "$ins" "$twin_ins" "$v" - - -
		continue
	fi
	{ head -c 200000000 /dev/zero | tr '\0' "$byte"; printf '%b' "$tail"; } >"$work/huge.in"
	row2 "$name" "$ins" "$twin_ins" "$v" "$(seconds "$bindir/$program" "$work/huge.in")" \
		"$(seconds "$work/$twin" "$work/huge.in")" "$(seconds cat "$work/huge.in")"
	rm -f "$work/huge.in"
done
echo 'ins/byte: what a byte of leading blanks or zeros costs; the target is scanf'"'"'s.'
echo

# stdio's buffers are the programs' own static ones: nothing goes on the heap.
for p in "${programs[@]}"; do
	valgrind --log-file="$work/vg" "$bindir/$p" <"$work/$p.in" >/dev/null 2>&1 || true
	allocs=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/vg")
	v=$(verdict "${allocs:-1}" 0)
	[[ $v == ok ]] || missed=1
	printf '%-10s heap allocations: %s (target 0) %s\n' "$p" "${allocs:-none counted}" "$v"
done
if ((check)); then
	exit "$missed"
fi
