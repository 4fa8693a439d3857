#!/usr/bin/env bash
# Times "vantorctl score" (XContest rules, every fix of the log) against the
# igc-xc-score package (XContest rules, hp = true, no trimming) on that
# package's sample flights, in the same run: per flight both scores, both
# times and our highest memory; at the end the totals and their ratio.
# Not a test: nothing here fails on a figure.
#
#   tools/install-deps.sh --oracles        # once: igc-xc-score in .cache/igc-oracles
#   cmake --build build --target vantorctl
#   tools/bench-score-vs-xc-score.sh [BUILD_DIR] [FILE.igc ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
ctl="$build/vantorctl"
samples="$root/.cache/igc-oracles/node_modules/igc-xc-score/test"
if [[ ! -x "$ctl" ]]; then
    echo "bench-score-vs-xc-score: $ctl is missing; build vantorctl first" >&2
    exit 2
fi
if [[ ! -d "$samples" ]] || ! command -v node >/dev/null; then
    echo "bench-score-vs-xc-score: node or igc-xc-score is missing (tools/install-deps.sh --oracles)" >&2
    exit 2
fi
files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then files=("$samples"/*.igc); fi

now() { date +%s%N; }
# The time of day of a log's first or last B record, HH:MM:SS.
clock() {
    local line
    if [[ "$2" == first ]]; then
        line=$(grep -a -m1 '^B' "$1" || true)
    else
        line=$(grep -a '^B' "$1" | tail -n 1 || true)
    fi
    [[ -n "$line" ]] && echo "${line:1:2}:${line:3:2}:${line:5:2}"
}

ours_total=0
theirs_total=0
printf '%-36s %10s %10s %10s %10s %8s %8s\n' flight ours theirs "ours ms" "theirs ms" ratio "our MB"
for f in "${files[@]}"; do
    name=$(basename "$f")
    first=$(clock "$f" first)
    last=$(clock "$f" last)
    if [[ -z "$first" ]]; then
        printf '%-36s no fixes\n' "$name"
        continue
    fi
    t0=$(now)
    ours=$(/usr/bin/time -f '%M' -o "$build/.bench-score-rss" \
        "$ctl" score "$f" --rules xcontest --release "$first" --landing "$last" --json 2>/dev/null |
        python3 -c 'import json,sys; print("%.2f" % json.load(sys.stdin)[0]["points"])' 2>/dev/null ||
        echo "-")
    t1=$(now)
    theirs=$(node "$root/tools/xc-score-oracle.mjs" "$f" 2>/dev/null | awk '{print $2}' || true)
    t2=$(now)
    ours_ms=$(((t1 - t0) / 1000000))
    theirs_ms=$(((t2 - t1) / 1000000))
    ours_total=$((ours_total + ours_ms))
    theirs_total=$((theirs_total + theirs_ms))
    rss=$(awk '{printf "%.0f", $1 / 1024}' "$build/.bench-score-rss" 2>/dev/null || echo "-")
    ratio=$(awk -v a="$theirs_ms" -v b="$ours_ms" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
    printf '%-36s %10s %10s %10s %10s %8s %8s\n' "$name" "$ours" "${theirs:--}" "$ours_ms" \
        "$theirs_ms" "$ratio" "$rss"
done
rm -f "$build/.bench-score-rss"
ratio=$(awk -v a="$theirs_total" -v b="$ours_total" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }')
printf '%-36s %10s %10s %10s %10s %8s\n' total "" "" "$ours_total" "$theirs_total" "$ratio"
echo "times are whole runs of each program (reading the file included); ratio = igc-xc-score / ours"
