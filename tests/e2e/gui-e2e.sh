#!/usr/bin/env bash
# The real program under a real X server and window manager, against the
# simulator, driven by real input events:
#   gui-e2e.sh VANTOR_UTIL VANTOR_SIM VANTORCTL OUTPUT_DIR
# Setup chooses another port; Transfer with nothing selected does nothing; a
# log chosen with the keyboard is saved through the file dialog, its
# verification box is waited for and photographed (OUTPUT_DIR/verification.png),
# and the file must equal what vantorctl fetches of the same log.
# Exits 77 (skipped) where no X server can be started.
set -euo pipefail

util=$1 sim=$2 ctl=$3 out=$4
skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    [[ -f "${scratch:-}/util.log" ]] && sed 's/^/vantor-util: /' "$scratch/util.log" >&2
    exit 1
}
for tool in Xvfb xdotool openbox xprop import; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh installs it)"
done

mkdir -p "$out"
scratch=$(mktemp -d)
pids=()
cleanup() {
    # Only what this script started, newest first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

source "$(dirname "$0")/x-desktop.sh"
start_desktop 1280x1024

"$sim" --logs 3 >"$scratch/sim.out" &
pids+=($!)
wait_for 30 "simulator" test -s "$scratch/sim.out"
device=$(head -n 1 "$scratch/sim.out")

# Settings of this run only, as run.sh keeps them: COM2 leads to the simulator
# too, so the download proves that the port chosen in Setup is the one used.
downloads="$scratch/downloads"
mkdir -p "$downloads" "$scratch/config/Tarvek"
cat >"$scratch/config/Tarvek/VantorUtil.conf" <<EOF
[General]
COMPORT=1
MIN_FLIGHT_LOG_TIME=0
DownloadFolder=$downloads
LastFolder=$downloads
LogbookFile=$scratch/logbook.sqlite

[PortMap]
COM1=$device
COM2=$device
EOF
export XDG_CONFIG_HOME="$scratch/config"
# Nothing of this run lands in the user's data folder (logbook, backups, traces).
export XDG_DATA_HOME="$scratch/data"
export QT_QPA_PLATFORM=xcb

"$util" >"$scratch/util.log" 2>&1 &
util_pid=$! util_name=vantor-util
pids+=($util_pid)

conf_value() {
    sed -n "s/^$1=//p" "$scratch/config/Tarvek/VantorUtil.conf"
}

main=$(window "Vantor Series Utility")

# Setup: the focus starts on the first button; Setup is the seventh. In Setup
# one Tab goes from the minutes box to the port group (the arrows beside the
# box take no Tab stop); there the arrow keys move the choice from Com 1 to Com 2.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab space
window "Setup" >/dev/null
xdotool key --delay 50 Tab Down Return
wait_for 60 "closed Setup" gone "Setup"
[[ "$(conf_value COMPORT)" == 2 ]] || fail "Setup did not store COM2 (COMPORT=$(conf_value COMPORT))"

# Transfer Flight Logs, six buttons up from Setup.
xdotool windowactivate --sync "$main"
xdotool key --delay 50 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
window "Transfer Flight Logs" >/dev/null
# The list has the focus and nothing selected: "Transfer" (Return) does nothing.
# Then Down selects the second log and Return asks where to save it.
xdotool key --delay 50 Return Down Return
window "Save As" >/dev/null
saved="$downloads/e2e-log.igc"
xdotool key --delay 20 ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
window "Verification" >/dev/null
import -window root "$out/verification.png" || fail "no screenshot"
xdotool key Return
wait_for 60 "closed verification box" gone "Verification"

# Only the one file was written, and it is the log byte for byte.
files=$(find "$downloads" -type f | wc -l)
((files == 1)) || fail "$files files in the download folder, expected the one saved"
"$ctl" --no-logbook --port "$device" logs get 1 -o "$scratch/reference.igc" >/dev/null 2>&1 ||
    fail "vantorctl could not fetch log 1"
cmp "$saved" "$scratch/reference.igc" || fail "the saved log differs from vantorctl's"
[[ "$(conf_value DownloadFolder)" == "$downloads" ]] || fail "the download folder changed"
# The saved log goes into the logbook Setup names, once its check was seen.
in_logbook() {
    "$ctl" --logbook "$scratch/logbook.sqlite" logbook list --json >"$scratch/logbook.json" &&
        grep -qF "\"$saved\"" "$scratch/logbook.json"
}
wait_for 30 "saved log in the logbook" in_logbook

kill "$util_pid"
echo "end-to-end: Setup chose COM2, Transfer without a selection did nothing, log 1 saved, verified and in the logbook"
