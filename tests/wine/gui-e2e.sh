#!/usr/bin/env bash
# The Windows program under Wine in real windows (Qt's Windows platform) on an
# X server with a window manager, against the host's simulator on COM1 and
# COM2 of a prefix of its own, driven by real input events:
#   gui-e2e.sh PREFIX HOST_BUILD_DIR VANTOR_UTIL_EXE VANTORCTL_EXE DLL_PATH OUTPUT_DIR
# Setup stores COM2 in the registry as a DWORD; Transfer Flight Logs saves a
# log into a folder with non-ASCII letters through the Windows file dialog;
# the file equals the host's download of the same log, verifies, and is in
# the logbook in the user's local application data, which the logbook window
# shows; the log given on the command line opens in its flight window. A COM
# port that appears while the program runs is downloaded from. Screenshots of
# the windows go to OUTPUT_DIR/windows-*.png. Exits 77 (skipped) where no X
# server can be started.
set -euo pipefail

prefix=$1 host=$2 util=$3 ctl=$4 dll_path=$5 out=$6
skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    [[ -f "${scratch:-}/util.log" ]] && sed 's/^/vantor-util: /' "$scratch/util.log" >&2
    [[ -d "${scratch:-}" ]] && import -window root "$scratch/failure.png" 2>/dev/null &&
        cp "$scratch/failure.png" "$out/windows-failure.png"
    exit 1
}
for tool in Xvfb xdotool openbox xprop import wine; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (tools/install-deps.sh installs it)"
done

mkdir -p "$out"
scratch=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

source "$(dirname "$0")/../e2e/x-desktop.sh"
# The screen of a small laptop: every window must fit on it.
start_desktop 1366x768
unset QT_QPA_PLATFORM

# A prefix of this test's own: its registry and COM ports are nobody else's.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
WINEPATH=$(tr ':' '\n' <<<"$dll_path" | sed 's#/#\\#g; s#^#Z:#' | paste -sd ';')
export WINEPATH
if [[ ! -f "$prefix/system.reg" ]]; then
    rm -rf "$prefix"
    wineboot -i >/dev/null 2>&1
fi
wineserver -w
wine reg delete 'HKLM\SOFTWARE\Tarvek' /f >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\Tarvek' /f >/dev/null 2>&1 || true
local_data="$prefix/drive_c/users/$(id -un)/AppData/Local/vantor-util"
rm -rf "$local_data"

"$host/vantor-sim" --logs 3 >"$scratch/sim.out" &
pids+=($!)
wait_for 30 "simulator" test -s "$scratch/sim.out"
device=$(head -n 1 "$scratch/sim.out")
ln -sfn "$device" "$prefix/dosdevices/com1"
ln -sfn "$device" "$prefix/dosdevices/com2"
rm -f "$prefix/dosdevices/com5"

# The pilot's download folder has letters beyond ASCII in its name.
downloads_unix="$prefix/drive_c/Flüge"
rm -rf "$downloads_unix"
mkdir -p "$downloads_unix"
key='HKLM\SOFTWARE\Tarvek\VantorUtil'
wine reg add "$key" /v COMPORT /t REG_DWORD /d 1 /f >/dev/null
wine reg add "$key" /v MIN_FLIGHT_LOG_TIME /t REG_DWORD /d 0 /f >/dev/null
wine reg add "$key" /v DownloadFolder /t REG_SZ /d 'C:\Flüge' /f >/dev/null
wine reg add "$key" /v LastFolder /t REG_SZ /d 'C:\Flüge' /f >/dev/null
wine reg add "$key" /v DownloadWhenPluggedIn /t REG_SZ /d true /f >/dev/null
wineserver -w

wine "$util" >"$scratch/util.log" 2>&1 &
util_pid=$! util_name=vantor-util.exe
pids+=($util_pid)

# The window and its frame lie wholly on the 1366x768 screen.
fits() {
    local id=$1 name=$2 x y w h
    eval "$(xdotool getwindowgeometry --shell "$id")"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    ((x >= 0 && y >= 0 && x + w <= 1366 && y + h <= 768)) ||
        fail "$name is ${w}x${h} at $x,$y: not inside the 1366x768 screen"
}
shot() {
    # Painted once the program has settled; a picture, not a check.
    sleep 1.5
    import -window "$1" "$out/windows-$2.png" || fail "no screenshot of $2"
}
registry_value() {
    wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v { print $2, $3 }'
}

main=$(window "Vantor Series Utility")
fits "$main" "the main dialog"
shot "$main" main

# Setup, the seventh button; one Tab to the port group, Down to Com 2, OK.
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab space
setup=$(window "Setup")
fits "$setup" "Setup"
xdotool key --delay 80 Tab Down Return
wait_for 60 "closed Setup" gone "Setup"
[[ "$(registry_value COMPORT)" == "REG_DWORD 0x2" ]] ||
    fail "COMPORT after Setup is \"$(registry_value COMPORT)\", expected REG_DWORD 0x2"
[[ "$(registry_value MIN_FLIGHT_LOG_TIME)" == "REG_DWORD 0x0" ]] ||
    fail "MIN_FLIGHT_LOG_TIME after Setup is \"$(registry_value MIN_FLIGHT_LOG_TIME)\""

# Transfer Flight Logs, six buttons up from Setup.
xdotool windowactivate --sync "$main"
xdotool key --delay 80 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
logs=$(window "Transfer Flight Logs")
fits "$logs" "Transfer Flight Logs"
shot "$logs" flight-logs
# Down selects the second log; Return asks where to save it, in the download
# folder, where the name alone is typed.
xdotool key --delay 80 Down Return
save=$(window "Save As")
fits "$save" "the file dialog"
xdotool key --delay 50 ctrl+a
xdotool type --delay 40 "e2e-log.igc"
xdotool key Return
verification=$(window "Verification")
shot "$verification" verification
xdotool key Return
wait_for 60 "closed verification box" gone "Verification"
# A log saved alone is shown at once in its flight window; closed here, so
# that the one opened from the command line below is a new one.
shown=$(window "Flight - e2e-log.igc")
xdotool key Escape
wait_for 60 "closed flight window" gone "Flight - e2e-log.igc"

saved="$downloads_unix/e2e-log.igc"
[[ -f "$saved" ]] || fail "no e2e-log.igc in C:\\Flüge: $(ls "$downloads_unix")"
"$host/vantorctl" --no-logbook --port "$device" logs get 1 -o "$scratch/reference.igc" >/dev/null 2>&1 ||
    fail "the host's vantorctl could not fetch log 1"
cmp "$saved" "$scratch/reference.igc" || fail "the log saved under Wine differs from the host's"
"$host/vantorctl" verify "$saved" | grep -q "Security OK" || fail "the saved log does not verify"

# Into the logbook of the user's local application data, at once.
in_logbook() {
    [[ -f "$local_data/logbook.sqlite" ]] &&
        wine "$ctl" logbook list --json 2>/dev/null | tr -d '\r' >"$scratch/logbook.json" &&
        grep -q 'e2e-log.igc' "$scratch/logbook.json"
}
wait_for 60 "saved log in the logbook at %LOCALAPPDATA%\\vantor-util" in_logbook

# The logbook window, the last button, seven below Transfer Flight Logs.
xdotool windowactivate --sync "$logs"
xdotool key Escape
wait_for 60 "closed Transfer Flight Logs" gone "Transfer Flight Logs"
xdotool windowactivate --sync "$main"
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab Tab space
logbook=$(window "Logbook")
fits "$logbook" "the logbook window"
shot "$logbook" logbook
xdotool key Escape
wait_for 60 "closed logbook window" gone "Logbook"

# A COM port that appears while the main dialog is open (an adapter plugged
# in, "Download new flights" on): the flights the folder lacks are fetched.
ln -sfn "$device" "$prefix/dosdevices/com5"
plugged_in() {
    [[ $(find "$downloads_unix" -iname '*.igc' ! -name 'e2e-log.igc' | wc -l) -ge 3 ]] &&
        [[ -z $(find "$downloads_unix" -name '*.~*') ]]
}
wait_for 180 "download from COM5 once it appeared" plugged_in
# What it saved is said in a box of its own.
done_box=$(window "Download New")
shot "$done_box" plug-in
xdotool key Return
wait_for 60 "closed Download New box" gone "Download New"
logbook_holds_three() {
    (($(wine "$ctl" logbook list --json 2>/dev/null | tr -d '\r' | grep -o '"sha256"' | wc -l) >= 3))
}
wait_for 60 "the plugged-in logs in the logbook" logbook_holds_three

# The log named on the command line, as the desktop's "Open with" passes it,
# in its flight window.
wine "$util" 'C:\Flüge\e2e-log.igc' >"$scratch/util2.log" 2>&1 &
pids+=($!)
flight=$(window "Flight - e2e-log.igc")
fits "$flight" "the flight window"
shot "$flight" flight

echo "end-to-end under Wine: Setup stored COM2 as a DWORD, log 1 saved in C:\\Flüge equal to the host's and verified, in the logbook and its window, COM5 downloaded from when it appeared, the flight window opened from the command line"
