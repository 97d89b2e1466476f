#!/bin/sh
# Screenshots of the Qt window's states in a private X server (Xvfb), driven
# by real input events (xdotool): the bundled sample chart loaded, the
# summary after "Erstellen", and the dialog without a chart.
#
# usage: tools/screenshot-window.sh [OUT_FOLDER]   (default: docs)
# environment: PICTOREL_BUILD_DIR (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PICTOREL_BUILD_DIR:-$root/build/default}
out=$(realpath -m "${1:-$root/docs}")

work=$(mktemp -d)
server_pid="" program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "screenshot-window: $*" >&2; exit 1; }

. "$root/tests/support/xvfb.sh"
start_xvfb "$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$out"

# start FOLDER: the window, started in FOLDER with the home folder HOME.
start() {
    (cd "$1" && HOME="$work/home" exec "$program") >"$work/program.log" 2>&1 &
    program_pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pictorel$' | head -n 1) ||
        fail "no window: $(cat "$work/program.log")"
    sleep 0.8
}
stop() {
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}
shot() { xwd -root -silent | convert xwd:- -trim +repage png:"$out/$1"; echo "$out/$1"; }

# A portable copy: the chart read from the folder it was started in, the
# pack written into "emoticons" beside it.
mkdir -p "$work/home" "$work/bin/emoticons" "$work/chart" "$work/empty"
cp "$build/window/Pictorel" "$work/bin/"
program=$work/bin/Pictorel
cp "$root/samples/full-emoji-list.html" "$work/chart/"

start "$work/chart"
shot window-chart.png
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 136 34
xdotool key Down Down Return
sleep 0.3
click 136 108
tries=0
while [ ! -s "$work/bin/emoticons/emoticons.txt" ]; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "no pack: $(cat "$work/program.log")"
    sleep 0.1
done
sleep 0.8
shot window-summary.png
stop

start "$work/empty"
shot window-no-chart.png
stop
