#!/usr/bin/env bash
# Times the logbook's import of 1,000 IGC files of 300-500 kB (about 390 MB):
# the first import into a new logbook, the same folder again, and sha256sum
# over the same files, each the median of RUNS runs (default 3), with the
# ratio of the first import to sha256sum. Builds nothing: give it a build
# directory that holds vantor-bench-import (cmake --build build --target
# vantor-bench-import); default build/.
#   tools/bench-logbook-import.sh [BUILD_DIR] [RUNS]
# The files are made once in a temporary folder and read from the page cache
# by every run, so that the figures are of the program, not of the disk.
# Goals: the first import under 10 s, the second under 1 s.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
tool=$build/vantor-bench-import
if [[ ! -x "$tool" ]]; then
    echo "bench-logbook-import: $tool is missing; build the target vantor-bench-import first" >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" generate "$work/logs" 1000
# Read once, so that every run finds them in the page cache.
cat "$work"/logs/*/*.igc >/dev/null

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

first=() second=() hash=()
for ((i = 0; i < runs; i++)); do
    rm -f "$work"/logbook.sqlite*
    t0=$(now)
    "$tool" import "$work/logbook.sqlite" "$work/logs" >"$work/first.out"
    t1=$(now)
    "$tool" import "$work/logbook.sqlite" "$work/logs" >"$work/second.out"
    t2=$(now)
    find "$work/logs" -name '*.igc' -print0 | xargs -0 sha256sum >/dev/null
    t3=$(now)
    first+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
    second+=("$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')")
    hash+=("$(awk -v a="$t2" -v b="$t3" 'BEGIN { print b - a }')")
done
echo "first import:  $(sed 's/^[0-9.]* s: //' "$work/first.out")"
echo "second import: $(sed 's/^[0-9.]* s: //' "$work/second.out")"
m1=$(printf '%s\n' "${first[@]}" | median)
m2=$(printf '%s\n' "${second[@]}" | median)
mh=$(printf '%s\n' "${hash[@]}" | median)
printf 'median of %d runs, whole processes:\n' "$runs"
printf '  first import   %6.2f s  (goal < 10 s)\n' "$m1"
printf '  second import  %6.2f s  (goal < 1 s)\n' "$m2"
printf '  sha256sum      %6.2f s\n' "$mh"
printf '  first import / sha256sum  %.2f\n' "$(awk -v a="$m1" -v b="$mh" 'BEGIN { print a / b }')"
