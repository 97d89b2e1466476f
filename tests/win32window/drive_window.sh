#!/bin/sh
# Starts Pictorel.exe under Wine in a private X server (Xvfb), as a portable
# copy with the sample chart beside it, and drives it from outside by its
# control IDs (window_probe.exe): the dialog when the chart is missing, its
# layout against the Qt window's, its keyboard, the German dialog of a press
# with no column chosen, then the first column in mode UCS-4, whose pack must
# equal pictorel-cli's export of the same column and mode (which is the Qt
# window's pack, byte for byte), with its summary. Then a chart given as the
# first argument, big enough to take seconds: the window answers within half
# a second all along, tells the percent in its title, and closing it during
# a second export asks, then stops cleanly.
# Leaves a screenshot of the window in WORK/window.png.
# Needs WINEPREFIX (tools/test-windows.sh); runs a wineserver of its own on
# the private display and stops it at the end. Exit status 77 without Xvfb.
#   drive_window.sh BUILD SAMPLE_CHART LINUX_CLI WORK
set -eu
build=$1 chart=$2 linux_cli=$3 work=$4
wine=$(command -v wine || echo /usr/lib/wine/wine64)
probe="$build/tests/win32window/window_probe.exe"

if ! command -v Xvfb >/dev/null; then
    echo "drive_window: skipped: Xvfb is missing (package xvfb)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work/bin/emoticons" "$work/linux"
cp "$build/win32window/Pictorel.exe" "$chart" "$work/bin/"

server_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "drive_window: $*" >&2; exit 1; }

. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$work"

# A wineserver of this display's own: Wine's desktop takes the display of
# the server's first program.
wineserver -k 2>/dev/null || true
timeout 30 wineserver -w || fail "the running wineserver did not end"
# Wine's own Tahoma, which Debian installs but does not offer; Windows has it.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
for font in tahoma.ttf tahomabd.ttf; do
    [ -f "$fonts/$font" ] || [ ! -f "/usr/share/wine/fonts/$font" ] ||
        cp "/usr/share/wine/fonts/$font" "$fonts/"
done

# Waits up to 30 s for the program PID to end; NAME in the failure.
#   wait_for_exit PID NAME
wait_for_exit() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ $tries -le 300 ] || fail "$2 did not close"
        sleep 0.1
    done
}

probe() { timeout 60 "$wine" "$probe" "$@" 2>>"$work/probe.log"; }

# Without a chart: the dialog comes before the window, which then opens with
# an empty list.
mkdir -p "$work/empty/emoticons"
cp "$build/win32window/Pictorel.exe" "$work/empty/"
(cd "$work/empty" && exec "$wine" Pictorel.exe) >"$work/empty.log" 2>&1 &
empty_pid=$!
probe created dialog wait layout close >"$work/empty.txt" ||
    fail "without a chart: $(cat "$work/probe.log")"
wait_for_exit "$empty_pid" "the window without a chart"
grep -q '^control ucs2Mode .* caption UCS-2 (181 Stück, funktionieren überall)$' "$work/empty.txt" &&
    grep -qx 'dialog title Pictorel' "$work/empty.txt" &&
    grep -q '^dialog text Datei .*full-emoji-list.html kann nicht geöffnet werden\. .*\.$' \
        "$work/empty.txt" && grep -qx 'selection -1 items 0' "$work/empty.txt" ||
    fail "without a chart: $(cat "$work/empty.txt")"

(cd "$work/bin" && exec "$wine" Pictorel.exe) >"$work/program.log" 2>&1 &
program_pid=$!
probe wait layout >"$work/start.txt" || fail "no window: $(cat "$work/probe.log" "$work/program.log")"

# The Qt window's layout, which its own test holds it to: client area,
# controls (left, top, width, height, tab stop, caption), tab order and the
# state at start. The mode captions count the sample's rows; without a chart
# they keep their own numbers. Positions may differ by two pixels.
cat >"$work/expected.txt" <<'END'
title Pictorel
client 272 128
resizable 0 maximisable 0 minimisable 1
control vendorLabel 8 8 25 13 tabstop 0 caption Satz:
control vendorList 8 24 256 21 tabstop 1 caption
control ucs2Mode 8 56 256 16 tabstop 1 caption UCS-2 (14 Stück, funktionieren überall)
control ucs4Mode 8 72 256 16 tabstop 0 caption UCS-4 (50 Stück, benötigt TeaSpeak-Server)
control createButton 100 96 72 24 tabstop 1 caption Erstellen
order vendorLabel vendorList ucs2Mode ucs4Mode createButton
selection -1 items 2
checked 1 0
END
grep -v '^origin ' "$work/start.txt" | sed 's/ *$//' >"$work/actual.txt"
awk 'NR == FNR { expected[FNR] = $0; lines = FNR; next }
     {
         n = split(expected[FNR], want, " "); m = split($0, got, " ")
         same = n == m
         for (i = 1; same && i <= n; i++) {
             if (want[1] == "control" && i >= 3 && i <= 6) {
                 d = want[i] - got[i]
                 same = d <= 2 && d >= -2
             } else {
                 same = want[i] == got[i]
             }
         }
         if (!same) { print "expected: " expected[FNR]; print "found:    " $0; bad = 1 }
     }
     END { if (FNR != lines) { print "expected " lines " lines, found " FNR; bad = 1 }; exit bad }' \
    "$work/expected.txt" "$work/actual.txt" || fail "the layout differs from the Qt window's"

# The tab key from the list to the checked mode and the button, and round;
# the arrow keys move between the modes and check, and the tab stop follows.
probe wait focus vendorList key tab focus ucs2Mode key tab focus createButton key tab \
    focus vendorList key tab focus ucs2Mode key down focus ucs4Mode checked key tab \
    focus createButton key tab focus vendorList key tab focus ucs4Mode >"$work/keys.txt" ||
    fail "keyboard: $(cat "$work/probe.log")"
grep -qx 'checked 0 1' "$work/keys.txt" || fail "the down key did not check UCS-4"

# Nothing chosen: one dialog titled after the program, nothing written.
probe wait press-later dialog >"$work/dialog.txt" || fail "no dialog: $(cat "$work/probe.log")"
printf 'dialog title Pictorel\ndialog text Bitte zuerst einen Satz auswählen.\n' |
    diff - "$work/dialog.txt" || fail "unexpected dialog"
[ -z "$(ls "$work/bin/emoticons")" ] || fail "a press with no column chosen wrote files"

# The first column in UCS-4, shown, then written.
probe wait select 0 click ucs4Mode >/dev/null || fail "cannot choose: $(cat "$work/probe.log")"
if command -v import >/dev/null; then
    set -- $(sed -n 's/^origin //p' "$work/start.txt")
    sleep 0.5
    import -display "$DISPLAY" -window root -crop "272x128+$1+$2" +repage "$work/window.png"
fi
probe wait press summary layout >"$work/after.txt" ||
    fail "the press failed: $(cat "$work/probe.log")"
grep -qx 'selection 0 items 2' "$work/after.txt" && grep -qx 'checked 0 1' "$work/after.txt" ||
    fail "the choice did not hold: $(cat "$work/after.txt")"
pictures=$(ls "$work/bin/emoticons" | grep -c '\.png$')
grep -qx 'dialog title Pictorel' "$work/after.txt" &&
    grep -qx "dialog text $pictures Bilder nach .*emoticons geschrieben\." "$work/after.txt" &&
    grep -qx 'dialog button Ordner öffnen' "$work/after.txt" &&
    grep -qx 'title Pictorel' "$work/after.txt" ||
    fail "unexpected summary: $(cat "$work/after.txt")"
probe wait close >/dev/null || true
wait_for_exit "$program_pid" "the window"

"$linux_cli" export --chart "$work/bin/$(basename "$chart")" --vendor 0 --mode ucs4 \
    --out "$work/linux" >/dev/null
diff -r "$work/linux" "$work/bin/emoticons" >"$work/pack.diff" ||
    fail "the pack differs from pictorel-cli's: $(head -n 20 "$work/pack.diff")"
# The sample's rows a hundred times over, given as the first argument from
# another folder.
mkdir -p "$work/big/emoticons"
cp "$build/win32window/Pictorel.exe" "$work/big/"
rows=$(grep -n '^<tr><td' "$chart" | head -n 1 | cut -d: -f1)
end=$(grep -n '^</table>' "$chart" | head -n 1 | cut -d: -f1)
{
    head -n $((rows - 1)) "$chart"
    for _ in $(seq 100); do sed -n "${rows},$((end - 1))p" "$chart"; done
    tail -n +"$end" "$chart"
} >"$work/big.html"
big=$(cd "$work" && pwd)/big.html
(cd "$work/big" && exec "$wine" Pictorel.exe "Z:$(printf '%s' "$big" | tr / '\\')") \
    >"$work/big.log" 2>&1 &
big_pid=$!
probe wait select 0 press responsive summary >"$work/big.txt" ||
    fail "the big chart: $(cat "$work/probe.log")"
grep -qx 'progress title Pictorel – N %' "$work/big.txt" &&
    grep -qx 'create enabled while exporting 0' "$work/big.txt" &&
    grep -qx 'dialog button Ordner öffnen' "$work/big.txt" ||
    fail "the big chart's export: $(cat "$work/big.txt")"
# Closing during the second export: the question, yes, the window goes.
probe wait press close answer yes >"$work/stop.txt" || fail "no question: $(cat "$work/probe.log")"
grep -q '^dialog text Der Export läuft noch\. Abbrechen' "$work/stop.txt" ||
    fail "unexpected question: $(cat "$work/stop.txt")"
wait_for_exit "$big_pid" "the window stopped during an export"
[ -z "$(find "$work/big" -name '*.tmp*')" ] || fail "the stopped export left partial files"

echo "drive_window: layout and keys as the Qt window's, both dialogs, the summary, answers during a long export and its stop, and $(ls "$work/bin/emoticons" | wc -l) files as pictorel-cli writes them"
