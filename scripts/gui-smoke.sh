#!/usr/bin/env bash
# Starts the real program once under a virtual X server with a window manager, as a user
# would: it opens the KMC50 example given by absolute path, Run is pressed once, and a
# screenshot must show both waveform views with waveforms in their rows.
# Usage: scripts/gui-smoke.sh [PROGRAM]   (default build/asan/src/kelmorat)
# Needs xvfb, openbox, xdotool, x11-utils and python3-pil (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/asan/src/kelmorat}")
example="$(dirname "$bin")/Examples/KMC50 Counter and Serial.kmdat"
[ -x "$bin" ] || { echo "gui-smoke: no program at $bin" >&2; exit 1; }
[ -f "$example" ] || { echo "gui-smoke: no example at $example" >&2; exit 1; }

work=$(mktemp -d)
xpid="" wmpid="" apid=""
finish() {
    local p
    for p in $apid $wmpid $xpid; do
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
fail() {
    echo "gui-smoke: $*" >&2
    [ -f "$work/app.log" ] && tail -n 30 "$work/app.log" >&2
    [ -f "$work/shot.png" ] && cp "$work/shot.png" "${KEL_SMOKE_SHOT:-/tmp/kelmorat-gui-smoke.png}" &&
        echo "gui-smoke: screenshot kept in ${KEL_SMOKE_SHOT:-/tmp/kelmorat-gui-smoke.png}" >&2
    exit 1
}
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local n=$1
    shift
    while ! "$@" >/dev/null 2>&1; do
        n=$((n - 1))
        [ "$n" -gt 0 ] || return 1
        [ -z "$apid" ] || kill -0 "$apid" 2>/dev/null || fail "the program ended early"
        sleep 0.1
    done
}
# Sets X Y WIDTH HEIGHT to the client area of window $1 on the screen.
geometry_of() {
    eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X:/{print "X=" $4}
        /Absolute upper-left Y:/{print "Y=" $4} /^ *Width:/{print "WIDTH=" $2}
        /^ *Height:/{print "HEIGHT=" $2}')"
}
# The id of the program's visible window whose title matches $1.
window_of() {
    local id
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
        [ "$(xdotool getwindowpid "$id" 2>/dev/null)" = "$apid" ] && { echo "$id"; return 0; }
    done
    return 1
}

mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -dpi 96 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xpid=$!
wait_for 100 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
HOME="$work/home" openbox --sm-disable >"$work/wm.log" 2>&1 &
wmpid=$!
wait_for 100 sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" ||
    fail "openbox did not start"

(
    cd "$work/home"
    unset WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DBUS_SESSION_BUS_ADDRESS
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb
    export KELMORAT_SIMULATE=KMC50 QT_ACCESSIBILITY=0
    exec "$bin" "$example"
) >"$work/app.log" 2>&1 &
apid=$!

# An example opens as a copy, after a notice.
wait_for 300 window_of "Protected Examples Location" || fail "no notice about the example's copy"
xdotool windowactivate --sync "$(window_of "Protected Examples Location")" key Return
wait_for 300 window_of "^Kelmorat - " || fail "the main window did not open the example"
main=$(window_of "^Kelmorat - ")
# The analyser's initialisation shows its progress in a window of the program's name.
gone() { ! window_of "$1"; }
wait_for 200 gone "^Kelmorat$" || fail "the analyser did not finish initialising"
# The getting-started slides show at the first start; their close box is at the top right.
if wait_for 30 window_of "Getting Started"; then
    slides=$(window_of "Getting Started")
    geometry_of "$slides"
    xdotool mousemove --sync $((X + WIDTH - 13)) $((Y + 12)) click 1
    wait_for 30 gone "Getting Started" || fail "the getting-started slides did not close"
fi
xdotool windowactivate --sync "$main"
sleep 1
geometry_of "$main"
grab() {
    /usr/bin/python3 -c 'import sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=sys.argv[1]).save(sys.argv[2])' \
        "$DISPLAY" "$1"
}
grab "$work/before.png"
# Run once: the toolbar's "R" button on the window's top bar. A Run pressed while the analyser
# is still being connected starts once it is ready.
xdotool mousemove --sync $((X + 539)) $((Y + 17))
xdotool click 1
shown=false
for second in $(seq 1 30); do
    sleep 1
    kill -0 "$apid" 2>/dev/null || fail "the program ended after Run"
    grab "$work/shot.png"
    # Lines of the window busy with level changes after Run that were not before are
    # waveforms; each half of the window (each of the two views) must hold some.
    if /usr/bin/python3 - "$work/before.png" "$work/shot.png" "$X" "$Y" "$WIDTH" "$HEIGHT" <<'EOF'
import sys
from PIL import Image

x, y, w, h = map(int, sys.argv[3:7])

def busy_lines(path):
    img = Image.open(path).convert("RGB").crop((x, y, x + w, y + h))
    px = img.load()
    out = []
    for r in range(h):
        n, last = 0, None
        for cx in range(w // 4, w - 20):
            c = px[cx, r]
            if last is not None and sum(abs(a - b) for a, b in zip(c, last)) > 90:
                n += 1
            last = c
        out.append(n >= 40)
    return out

before, after = busy_lines(sys.argv[1]), busy_lines(sys.argv[2])
new = [a and not b for a, b in zip(after, before)]
upper, lower = sum(new[: h // 2]), sum(new[h // 2 :])
ok = upper >= 6 and lower >= 6
if ok:
    print(f"gui-smoke: waveform lines after Run: upper view {upper}, lower view {lower}")
sys.exit(0 if ok else 1)
EOF
    then
        shown=true
        break
    fi
done
$shown || fail "the screenshot does not show waveforms in both views"
echo "gui-smoke: both waveform views show waveforms ${second} s after Run was pressed once"
