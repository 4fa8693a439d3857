#!/usr/bin/env bash
# setup.sh PREFIX SETUP_EXE VERSION IGC_FILE
# The setup as a pilot's PC runs it, silently, in a fresh Wine prefix of its
# own: the files in Program Files, the Start menu entry, Add/Remove Programs
# and the .igc association; the installed programs run (the command line
# prints the version and fills the default logbook, the program starts far
# enough to store its first settings); then the uninstaller removes the
# program and leaves the logbook and the settings.
set -euo pipefail
prefix=$1 setup=$2 version=$3 igc=$4
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
rm -rf "$prefix"
wineboot -i >/dev/null 2>&1
wineserver -w

wine "$setup" /S
wineserver -w

dir="$prefix/drive_c/Program Files/Vantor Series Utility"
for f in vantor-util.exe vantorctl.exe uninstall.exe README.txt Qt6Core.dll Qt6Gui.dll \
    Qt6Widgets.dll libstdc++-6.dll platforms/qwindows.dll platforms/qoffscreen.dll; do
    [[ -f "$dir/$f" ]] || fail "the setup did not install $f"
done
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vantor Series Utility"
[[ -f "$menu/Vantor Series Utility.lnk" ]] || fail "no Start menu entry"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VantorUtil'
query() {
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v v="$2" '$1 == v { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
[[ "$(query "$uninstall_key" DisplayName)" == "Vantor Series Utility" ]] ||
    fail "not in Add/Remove Programs"
[[ "$(query "$uninstall_key" DisplayVersion)" == "$version" ]] ||
    fail "Add/Remove Programs shows version \"$(query "$uninstall_key" DisplayVersion)\""
wine reg query 'HKLM\Software\Classes\Tarvek.VantorUtil.igc\shell\open\command' /ve 2>/dev/null |
    tr -d '\r' | grep -qF 'vantor-util.exe" "%1"' || fail ".igc files are not offered to the program"

# The installed programs run.
ctl='C:\Program Files\Vantor Series Utility\vantorctl.exe'
util='C:\Program Files\Vantor Series Utility\vantor-util.exe'
[[ "$(wine "$ctl" --version | tr -d '\r')" == "vantorctl $version" ]] || fail "vantorctl --version"
[[ "$(wine "$util" --version | tr -d '\r')" == "vantor-util $version" ]] || fail "vantor-util --version"
# The program itself, offscreen: it is up once its first settings are stored.
QT_QPA_PLATFORM=offscreen wine "$util" >/dev/null 2>&1 &
util_pid=$!
deadline=$((SECONDS + 120))
until [[ "$(query 'HKLM\SOFTWARE\Tarvek\VantorUtil' COMPORT)" == "0x1" ]]; do
    ((SECONDS < deadline)) || fail "the installed program did not start (no settings within 120 s)"
    kill -0 "$util_pid" 2>/dev/null || fail "the installed program ended at its start"
    sleep 0.5
done
kill "$util_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$util_pid" 2>/dev/null || true

# A flight in the logbook kept in the user's local application data.
windows_igc='Z:'"${igc//\//\\}"
wine "$ctl" logbook import "$windows_igc" >/dev/null 2>&1 || fail "logbook import"
logbook="$prefix/drive_c/users/$(id -un)/AppData/Local/vantor-util/logbook.sqlite"
[[ -s "$logbook" ]] || fail "no logbook at %LOCALAPPDATA%\\vantor-util\\logbook.sqlite"
before=$(sha256sum "$logbook")

wine "$dir/uninstall.exe" /S
wineserver -w
[[ ! -e "$dir" ]] || fail "the uninstaller left $(cd "$dir" && find . -type f | head -n 5)"
[[ ! -e "$menu" ]] || fail "the uninstaller left the Start menu entry"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "still in Add/Remove Programs"
wine reg query 'HKLM\Software\Classes\Tarvek.VantorUtil.igc' >/dev/null 2>&1 &&
    fail "the .igc association stayed"
[[ "$(sha256sum "$logbook")" == "$before" ]] || fail "the uninstaller touched the logbook"
[[ "$(query 'HKLM\SOFTWARE\Tarvek\VantorUtil' COMPORT)" == "0x1" ]] ||
    fail "the uninstaller removed the pilot's settings"
echo "setup: installed, listed, associated with .igc, ran; uninstalled, logbook and settings kept"
