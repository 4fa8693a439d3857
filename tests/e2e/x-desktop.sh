# Sourced by the end-to-end tests: a desktop of their own (an X server and a
# window manager) and the waits on its windows. The test defines skip, fail,
# $scratch (its scratch folder) and pids (what it started, killed at its end);
# window() needs $util_pid and $util_name, the program that shows them.

# Polls until a command succeeds, or gives up after SECONDS; never a fixed wait.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "no $what within $seconds s"
        sleep 0.1
    done
}

# start_desktop WIDTHxHEIGHT: an X server on a display number of its own
# choosing, and openbox on it; DISPLAY names it.
start_desktop() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    local server=$!
    pids+=($server)
    local deadline=$((SECONDS + 30))
    until [[ -s "$scratch/display" ]]; do
        kill -0 "$server" 2>/dev/null || skip "the X server did not start: $(tail -n 1 "$scratch/xvfb.log")"
        ((SECONDS < deadline)) || skip "the X server did not start within 30 s"
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$scratch/display")"
    unset WAYLAND_DISPLAY
    openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 30 "window manager" xprop -root _NET_SUPPORTING_WM_CHECK
}

# The id of the one window with this exact title, once it is shown, made
# active. Polled: a search fails now and then when another window goes away
# under it.
window() {
    local title=$1 id="" deadline=$((SECONDS + 120))
    until id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1) &&
        [[ -n "$id" ]]; do
        ((SECONDS < deadline)) || fail "no window \"$title\" within 120 s"
        kill -0 "$util_pid" 2>/dev/null || fail "$util_name ended before \"$title\" showed"
        sleep 0.1
    done
    timeout 30 xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
    echo "$id"
}

gone() {
    [[ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ]]
}
