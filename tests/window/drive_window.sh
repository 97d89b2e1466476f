#!/bin/sh
# Starts the window in a real X server (Xvfb) from START, picks the second
# "Satz" and mode UCS-4 and presses "Erstellen" with real input events
# (xdotool), then checks the pack written into PACK (the bundled sample
# chart's second column) and saves a screenshot as WORK/window.png.
# With --unprivileged the window runs as "nobody" when started as root, who
# may write anywhere: a program folder it may not write is then one.
#   drive_window.sh PROGRAM START PACK WORK [--unprivileged]
set -eu
program=$1 start=$2 pack=$3 work=$4 unprivileged=${5:-}

# "Twtr" is the sample chart's second column; all of its 50 rows pass UCS-4.
expected_pictures=50

rm -rf "$work"
mkdir -p "$work"
server_pid="" program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "drive_window: $*" >&2; exit 1; }

. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

as_user=""
if [ "$unprivileged" = --unprivileged ] && [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    chown nobody "$work"
fi
(cd "$start" && HOME="$work" exec $as_user "$program") >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pictorel$' | head -n 1) ||
    fail "no window: $(cat "$work/program.log")"
sleep 0.5

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 136 34          # opens the "Satz" list
# Picks the second title, in the open list as in the closed one.
xdotool key Down Down Return
sleep 0.3
click 20 80           # "UCS-4"
click 136 108         # "Erstellen"

tries=0
while [ ! -s "$pack/emoticons.txt" ]; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "no $pack/emoticons.txt: $(cat "$work/program.log")"
    sleep 0.1
done
sleep 0.3
xwd -root -silent | convert xwd:- png:"$work/window.png"

mapping="$pack/emoticons.txt"
[ "$(head -c 3 "$mapping" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "emoticons.txt has no BOM"
lines=$(grep -c "$(printf '\r')\$" "$mapping" || true)
[ "$lines" -eq $expected_pictures ] || fail "emoticons.txt has $lines lines, expected $expected_pictures"
grep -q '^1f1e9_1f1ea.png = "' "$mapping" || fail "flag line missing"
pictures=0
for png in "$pack"/*.png; do
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    pictures=$((pictures + 1))
done
[ $pictures -eq $expected_pictures ] || fail "$pictures pictures, expected $expected_pictures"
echo "drive_window: $pictures pictures and emoticons.txt written into $pack; screenshot $work/window.png"
