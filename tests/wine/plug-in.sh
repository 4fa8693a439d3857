#!/usr/bin/env bash
# plug-in.sh PREFIX HOST_BUILD_DIR VANTORCTL_EXE
# In a prefix of its own (the watch would try the COM ports of other tests):
# a COM port that appears in the Wine prefix while vantorctl.exe watches (a USB
# adapter plugged in, to a program under Wine) is listed by "ports", and
# "watch" finds the instrument on it and downloads its logs: each equal, byte
# for byte, to the host's download of the same log.
set -euo pipefail
prefix=$1 host=$2 exe=$3
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -f "$prefix/dosdevices/com23"
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    [[ -f "$work/watch.err" ]] && sed 's/^/watch: /' "$work/watch.err" >&2
    exit 1
}

if [[ ! -f "$prefix/system.reg" ]]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# No port of an earlier run: only those the prefix was made with.
find "$prefix/dosdevices" -maxdepth 1 -name 'com*' ! -name com1 -delete
wine "$exe" ports 2>/dev/null | tr -d '\r' >"$work/before.txt" || true
grep -q '^COM23:' "$work/before.txt" && fail "COM23 listed before it was plugged in"

mkdir -p "$work/downloads"
wine "$exe" --no-logbook --verbose watch -d 'Z:'"${work//\//\\}"'\downloads' >"$work/watch.out" 2>"$work/watch.err" &
pids+=($!)
# The watch has taken its first look at the ports (it says so) before the
# adapter comes.
deadline=$((SECONDS + 60))
until grep -q 'watching for the instrument' "$work/watch.err" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "watch did not start within 60 s"
    sleep 0.2
done

exec {sim_out}< <(exec "$host/vantor-sim" --logs 2 --seed 11)
pids+=($!)
read -r device <&"$sim_out"
ln -sfn "$device" "$prefix/dosdevices/com23"

wine "$exe" ports 2>/dev/null | tr -d '\r' | grep -q '^COM23: COM23 serial port' ||
    fail "COM23 not listed once plugged in"

deadline=$((SECONDS + 180))
until [[ $(find "$work/downloads" -iname '*.igc' | wc -l) -ge 2 ]]; do
    ((SECONDS < deadline)) || fail "watch did not download the two logs within 180 s"
    sleep 1
done
# The files are complete once watch has printed their paths.
until [[ $(tr -d '\r' <"$work/watch.out" | grep -ci '\.igc$') -ge 2 ]]; do
    ((SECONDS < deadline)) || fail "the downloads did not finish"
    sleep 1
done
kill "${pids[0]}" 2>/dev/null || true
for log in 0 1; do
    "$host/vantorctl" --no-logbook --port "$device" logs get "$log" -o "$work/host-$log.igc" \
        >/dev/null 2>&1 || fail "the host could not fetch log $log"
    found=false
    for f in "$work"/downloads/*; do
        cmp -s "$f" "$work/host-$log.igc" && found=true
    done
    $found || fail "log $log downloaded by watch differs from the host's"
done
echo "vantorctl.exe: COM23 plugged in while watching, listed, and both logs downloaded from it"
