#!/usr/bin/env bash
# vantorctl.sh PREFIX HOST_BUILD_DIR VANTORCTL_EXE
# vantorctl.exe under Wine against vantor-sim on the host, through COM12:
# the identity, and a whole log download that must equal, byte for byte,
# the host vantorctl's download of the same log, and must verify; then the
# same into a folder named as a pilot on Windows names it, whose path must
# reach the file, the check and the console whole.
set -euo pipefail
prefix=$1 host=$2 exe=$3
# Wine takes the arguments and the file names as this locale's text.
export LC_ALL=C.UTF-8
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
sim_pid=""
cleanup() {
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec {sim_out}< <(exec "$host/vantor-sim" --logs 4 --seed 7)
sim_pid=$!
read -r device <&"$sim_out"
ln -sfn "$device" "$prefix/dosdevices/com12"
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

identity=$(wine "$exe" --port COM12: identity | tr -d '\r')
echo "$identity"
grep -q "A1B" <<<"$identity" || fail "identity under Wine: $identity"

wine "$exe" --port COM12: logs get 2 -o windows.igc
"$host/vantorctl" --no-logbook --port "$device" logs get 2 -o host.igc
cmp windows.igc host.igc || fail "the download under Wine differs from the host's"
[[ $(stat -c %s windows.igc) -gt 10000 ]] || fail "the log is too short"
wine "$exe" verify windows.igc | tr -d '\r' | grep -q "Security OK" || fail "the download does not verify"

mkdir -p "Jürgen/Flüge"
saved=$(wine "$exe" --port COM12: logs get 2 -o 'Jürgen\Flüge\flight.igc' | tr -d '\r') ||
    fail "the download into Jürgen\Flüge"
cmp "Jürgen/Flüge/flight.igc" host.igc || fail "the download into Jürgen\Flüge: $saved"
[[ $(ls "Jürgen/Flüge") == flight.igc ]] || fail "left in Jürgen/Flüge: $(ls -A "Jürgen/Flüge")"
grep -qxF 'Jürgen\Flüge\flight.igc' <<<"$saved" || fail "the path printed: $saved"
checked=$(wine "$exe" verify 'Jürgen\Flüge\flight.igc' | tr -d '\r') ||
    fail "the check of Jürgen\Flüge\flight.igc: $checked"
grep -qxF 'Jürgen\Flüge\flight.igc' <<<"$checked" || fail "the path verified: $checked"
grep -qx "Security OK" <<<"$checked" || fail "the download in Jürgen\Flüge does not verify"
echo "vantorctl.exe: identity, a log of $(stat -c %s windows.igc) bytes equal to the host's, verified;"
echo "the same downloaded into and verified in Jürgen\Flüge"
