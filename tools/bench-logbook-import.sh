#!/usr/bin/env bash
# Times the logbook's import of 1,000 IGC files of 300-500 kB (about 390 MB):
# the first import into a new logbook, the same into a logbook of 10,000
# earlier flights, the same folder again, and sha256sum over the same files,
# each the median of RUNS runs (default 3), with the ratio of the first import
# to sha256sum; then the first import with its contest scoring, the median of
# SCORED_RUNS runs (default 1; 0 for none), as a pilot runs it. The imports are vantorctl's, as a
# pilot runs them ("vantorctl --logbook FILE logbook import DIR"); the files
# come from vantor-bench-import. Builds nothing: give it a build directory that
# holds both (cmake --build build --target vantorctl vantor-bench-import);
# default build/.
#   tools/bench-logbook-import.sh [BUILD_DIR] [RUNS] [SCORED_RUNS]
# The files are made once in a temporary folder and read from the page cache
# by every run, so that the figures are of the program, not of the disk.
# Goals: the first import under 10 s, the second under 1 s.
set -euo pipefail

build=${1:-build}
runs=${2:-3}
scored_runs=${3:-1}
tool=$build/vantor-bench-import
ctl=$build/vantorctl
for program in "$tool" "$ctl"; do
    if [[ ! -x "$program" ]]; then
        echo "bench-logbook-import: $program is missing; build vantorctl and vantor-bench-import first" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" generate "$work/logs" 1000
# Read once, so that every run finds them in the page cache.
cat "$work"/logs/*/*.igc >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs a command, its output to $1; appends "wall cpu" (user + system) seconds to $2.
TIMEFORMAT='%R %U %S'
timed() {
    local out=$1 times=$2
    shift 2
    { time "$@" >"$out" 2>"$out.err"; } 2>>"$times.raw"
    tail -n 1 "$times.raw" | awk '{ print $1, $2 + $3 }' >>"$times"
}

# A logbook of many years, copied afresh for each run.
"$tool" fill "$work/full.sqlite" 10000 >/dev/null

rm -f "$work"/*.times*
for ((i = 0; i < runs; i++)); do
    rm -f "$work"/logbook.sqlite* "$work"/big.sqlite*
    timed "$work/first.out" "$work/first.times" \
        "$ctl" --logbook "$work/logbook.sqlite" logbook import --no-score "$work/logs"
    cp "$work/full.sqlite" "$work/big.sqlite"
    timed "$work/big.out" "$work/big.times" \
        "$ctl" --logbook "$work/big.sqlite" logbook import --no-score "$work/logs"
    timed "$work/second.out" "$work/second.times" \
        "$ctl" --logbook "$work/logbook.sqlite" logbook import --no-score "$work/logs"
    timed "$work/hash.out" "$work/hash.times" \
        sh -c 'find "$1" -name "*.igc" -print0 | xargs -0 sha256sum' sh "$work/logs"
done
for ((i = 0; i < scored_runs; i++)); do
    rm -f "$work"/logbook.sqlite*
    timed "$work/scored.out" "$work/scored.times" \
        "$ctl" --logbook "$work/logbook.sqlite" logbook import "$work/logs"
done
echo "first import:  $(tail -n 1 "$work/first.out")"
echo "second import: $(tail -n 1 "$work/second.out")"
wall() { awk '{ print $1 }' "$work/$1.times" | median; }
cpu() { awk '{ print $2 }' "$work/$1.times" | median; }
printf 'median of %d runs, whole processes (wall; processor time, user + system):\n' "$runs"
printf '  first import   %6.2f s  %6.2f s  (goal < 10 s)\n' "$(wall first)" "$(cpu first)"
printf '  into 10,000    %6.2f s  %6.2f s  (the first import into a logbook of 10,000 flights)\n' \
    "$(wall big)" "$(cpu big)"
printf '  second import  %6.2f s  %6.2f s  (goal < 1 s)\n' "$(wall second)" "$(cpu second)"
printf '  sha256sum      %6.2f s  %6.2f s\n' "$(wall hash)" "$(cpu hash)"
printf '  first import / sha256sum  %.2f (wall)  %.2f (processor time)\n' \
    "$(awk -v a="$(wall first)" -v b="$(wall hash)" 'BEGIN { print a / b }')" \
    "$(awk -v a="$(cpu first)" -v b="$(cpu hash)" 'BEGIN { print a / b }')"
if ((scored_runs > 0)); then
    printf 'median of %d runs, the first import with contest scoring (%d cores):\n' "$scored_runs" "$(nproc)"
    printf '  with scoring   %6.2f s  %6.2f s\n' "$(wall scored)" "$(cpu scored)"
fi
