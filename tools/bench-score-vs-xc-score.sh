#!/usr/bin/env bash
# Times "vantorctl score" under every rule set (OLC Classic, FAI and Plus,
# WeGlide Free, XContest; every fix of the log) against the igc-xc-score
# package under XContest's rules alone (hp = true, no trimming) on that
# package's sample flights and on ordinary-sized flights made from them (long
# logs thinned to one fix every few seconds, a part cut out of one), in the
# same run. Per flight: both XContest scores, the median of our whole process
# (starting up and reading the file included), the median of igc-xc-score's
# solver alone (its process, reading and parsing left out), the ratio
# ours / theirs, the median of igc-xc-score's whole process (node starting
# up, reading and parsing the file included) and ours against that, and our
# highest memory; at the end the sums and their ratios.
# With --compare, another build's vantorctl (an older commit, say) is timed
# in the same runs, turn about with ours, and gets columns of its own.
# Not a test: nothing here fails on a figure.
#
#   tools/install-deps.sh --oracles        # once: igc-xc-score in .cache/igc-oracles
#   cmake --build build --target vantorctl
#   tools/bench-score-vs-xc-score.sh [--runs N] [--samples-only|--made-only]
#       [--compare OTHER_BUILD_DIR] [BUILD_DIR] [FILE.igc ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
which=all
other=""
while [[ $# -gt 0 && "$1" == --* ]]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --samples-only) which=samples; shift ;;
        --made-only) which=made; shift ;;
        --compare) other="$2/vantorctl"; shift 2 ;;
        *) echo "bench-score-vs-xc-score: unknown option $1" >&2; exit 2 ;;
    esac
done
build="${1:-$root/build}"
shift || true
ctl="$build/vantorctl"
samples="$root/.cache/igc-oracles/node_modules/igc-xc-score/test"
if [[ -n "$other" && ! -x "$other" ]]; then
    echo "bench-score-vs-xc-score: $other is missing" >&2
    exit 2
fi
if [[ ! -x "$ctl" ]]; then
    echo "bench-score-vs-xc-score: $ctl is missing; build vantorctl first" >&2
    exit 2
fi
if [[ ! -d "$samples" ]] || ! command -v node >/dev/null; then
    echo "bench-score-vs-xc-score: node or igc-xc-score is missing (tools/install-deps.sh --oracles)" >&2
    exit 2
fi

made="$build/bench-flights"
# Ordinary flights of 2,000-10,000 fixes from the long one-second logs: every
# line but the B records kept, of these one every N seconds.
thin() {
    local from="$samples/$1.igc" to="$made/$1-every-$2s.igc"
    [[ -f "$to" ]] || awk -v n="$2" '!/^B/ || (substr($0, 2, 2) * 3600 + substr($0, 4, 2) * 60 + substr($0, 6, 2)) % n == 0' \
        "$from" >"$to"
    echo "$to"
}
# The fixes first..last of a log (counting from 1), with every other line.
cut_part() {
    local from="$samples/$1.igc" to="$made/$1-fixes-$2-$3.igc"
    [[ -f "$to" ]] || awk -v a="$2" -v b="$3" '!/^B/ { print; next } { ++k; if (k >= a && k <= b) print }' \
        "$from" >"$to"
    echo "$to"
}

files=("$@")
if [[ ${#files[@]} -eq 0 ]]; then
    if [[ "$which" != made ]]; then files=("$samples"/*.igc); fi
    if [[ "$which" != samples ]]; then
        mkdir -p "$made"
        files+=("$(thin fai 4)" "$(thin trifai-xcontest-452.21 6)"
            "$(thin freeflight-xcontest-465.33 8)" "$(thin opentri-xcontest-428.31 5)"
            "$(thin out-and-return-record 8)" "$(cut_part bigflat 5001 11000)")
    fi
fi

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
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

ours_total=0
theirs_total=0
run_total=0
other_total=0
tmp="$build/.bench-score"
# Our whole process, every rule set, the whole log; its time in ms appended to $3.
time_ours() {
    local t0 t1
    t0=$(now)
    /usr/bin/time -f '%M' -o "$tmp.rss" \
        "$1" score "$2" --rules all --release "$first" --landing "$last" --json \
        >"$tmp.json" 2>/dev/null || true
    t1=$(now)
    echo $(((t1 - t0) / 1000000)) >>"$3"
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }
printf 'medians of %s runs; ours: every rule set, the whole process; theirs: XContest alone, the solver\n' "$runs"
header=(flight fixes ours theirs "ours ms" "theirs ms" ratio "their run" "run ratio" "our MB")
format='%-44s %6s %9s %9s %8s %9s %7s %9s %9s %7s'
if [[ -n "$other" ]]; then
    echo "other: $other"
    header+=("other ms" "other ratio")
    format+=' %9s %11s'
fi
# shellcheck disable=SC2059
printf "$format\n" "${header[@]}"
for f in "${files[@]}"; do
    name=$(basename "$f" .igc)
    first=$(clock "$f" first)
    last=$(clock "$f" last)
    if [[ -z "$first" ]]; then
        printf '%-44s no fixes\n' "$name"
        continue
    fi
    fixes=$(grep -a -c '^B' "$f")
    : >"$tmp.ours"
    : >"$tmp.other"
    : >"$tmp.theirs"
    : >"$tmp.run"
    ours="-"
    theirs="-"
    for ((k = 0; k < runs; ++k)); do
        if [[ -n "$other" ]]; then time_ours "$other" "$f" "$tmp.other"; fi
        time_ours "$ctl" "$f" "$tmp.ours"
        ours=$(python3 -c 'import json,sys; print("%.2f" % [r for r in json.load(sys.stdin) if r["rules"] == "xcontest"][0]["points"])' \
            <"$tmp.json" 2>/dev/null || echo "-")
        t0=$(now)
        line=$(node "$root/tools/xc-score-oracle.mjs" "$f" 2>/dev/null || true)
        t1=$(now)
        if [[ -n "$line" ]]; then
            echo $(((t1 - t0) / 1000000)) >>"$tmp.run"
            theirs=$(awk '{print $2}' <<<"$line")
            awk '{print $3}' <<<"$line" >>"$tmp.theirs"
        fi
    done
    ours_ms=$(median <"$tmp.ours")
    theirs_ms=$(median <"$tmp.theirs")
    run_ms=$(median <"$tmp.run")
    rss=$(awk '{printf "%.0f", $1 / 1024}' "$tmp.rss" 2>/dev/null || echo "-")
    ratio="-"
    run_ratio="-"
    row=()
    if [[ "$theirs_ms" != "-" ]]; then
        ours_total=$((ours_total + ours_ms))
        theirs_total=$((theirs_total + theirs_ms))
        ratio=$(ratio_of "$ours_ms" "$theirs_ms")
        run_total=$((run_total + run_ms))
        run_ratio=$(ratio_of "$ours_ms" "$run_ms")
    fi
    if [[ -n "$other" ]]; then
        other_ms=$(median <"$tmp.other")
        other_ratio="-"
        if [[ "$theirs_ms" != "-" ]]; then
            other_total=$((other_total + other_ms))
            other_ratio=$(ratio_of "$other_ms" "$theirs_ms")
        fi
        row=("$other_ms" "$other_ratio")
    fi
    # shellcheck disable=SC2059
    printf "$format\n" "$name" "$fixes" "$ours" "$theirs" "$ours_ms" "$theirs_ms" "$ratio" \
        "$run_ms" "$run_ratio" "$rss" \
        "${row[@]}"
done
rm -f "$tmp.rss" "$tmp.json" "$tmp.ours" "$tmp.other" "$tmp.theirs" "$tmp.run"
row=()
if [[ -n "$other" ]]; then row=("$other_total" "$(ratio_of "$other_total" "$theirs_total")"); fi
# shellcheck disable=SC2059
printf "$format\n" sum "" "" "" "$ours_total" "$theirs_total" "$(ratio_of "$ours_total" "$theirs_total")" \
    "$run_total" "$(ratio_of "$ours_total" "$run_total")" "" \
    "${row[@]}"
echo "ratio = ours (every rule set, whole process) / igc-xc-score (XContest alone, its solver);"
echo "run ratio = ours / igc-xc-score's whole process; the aim is at most 0.2"
