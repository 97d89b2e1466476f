#!/bin/sh
# Starts Pictorel.exe under Wine in a private X server (Xvfb), as a portable
# copy with the sample chart beside it, and drives it from outside by its
# control IDs (window_probe.exe). Without a chart: the dialog's three
# choices, a file chosen, quitting, and (with the test server that
# tools/test-windows.sh names in PICTOREL_CHART_SERVER) a download cancelled
# and one that loads the chart. With the chart: its layout against the Qt
# window's, its keyboard, the German dialog of a press with no column
# chosen, then the first column in mode UCS-4, whose pack must equal
# pictorel-cli's export of the same column and mode (which is the Qt
# window's pack, byte for byte), with its summary, and a chart dropped on
# the window. Then a chart given as the first argument, big enough to take
# seconds: the window answers within half a second all along, tells the
# percent in its title, and closing it during a second export asks, then
# stops cleanly. Last, a chart found by its content in the Downloads folder.
# Leaves screenshots in WORK: window.png, no-chart.png, download.png and
# summary.png.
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
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
downloads_value='{374DE290-123F-4565-9164-39C4925E467B}'
cleanup() {
    "$wine" reg delete "$shell_folders" /v "$downloads_value" /f >/dev/null 2>&1 || true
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
# The Windows path of a file, on Wine's drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# shoot NAME: what the screen shows, cut to the windows on it, as WORK/NAME.png.
shoot() {
    command -v import >/dev/null || return 0
    import -display "$DISPLAY" -window root -trim +repage "$work/$1.png"
}

# Windows' Downloads folder, moved (as a user may) to one of the test's own:
# empty until the last start below puts a chart there.
downloads=$(cd "$work" && pwd)/downloads
mkdir -p "$downloads"
"$wine" reg add "$shell_folders" /v "$downloads_value" /t REG_EXPAND_SZ \
    /d "$(windows_path "$downloads")" /f >/dev/null 2>&1 || fail "cannot move the Downloads folder"

# Without a chart: one dialog with three choices, before the window. The file
# dialog cancelled, then a page that is no chart: asked again, the second
# time with the page's reason; then a saved chart of any name, whose columns
# the window opens with.
mkdir -p "$work/empty/emoticons" "$work/saved"
cp "$build/win32window/Pictorel.exe" "$work/empty/"
printf '<html><body>Bitte anmelden</body></html>\n' >"$work/saved/hotel.html"
cp "$chart" "$work/saved/Full Emoji List, v16.0.html"
saved=$(cd "$work/saved" && pwd)
(cd "$work/empty" && exec "$wine" Pictorel.exe) >"$work/empty.log" 2>&1 &
empty_pid=$!
probe created await >/dev/null || fail "without a chart: $(cat "$work/probe.log")"
shoot no-chart
probe created choose 'Datei wählen…' file cancel choose 'Datei wählen…' \
    file "$(windows_path "$saved/hotel.html")" choose 'Datei wählen…' \
    file "$(windows_path "$saved/Full Emoji List, v16.0.html")" wait layout close \
    >"$work/empty.txt" || fail "without a chart: $(cat "$work/probe.log")"
wait_for_exit "$empty_pid" "the window without a chart"
[ "$(grep -c '^dialog button ' "$work/empty.txt")" -eq 9 ] &&
    [ "$(grep -c '^file dialog title Emoji-Tabelle wählen$' "$work/empty.txt")" -eq 3 ] &&
    sed -n '1,/^dialog button Beenden$/p' "$work/empty.txt" | grep -qx 'dialog title Pictorel' &&
    grep -q '^dialog text Datei .*full-emoji-list.html kann nicht geöffnet werden\. .*\.$' \
        "$work/empty.txt" &&
    grep -qx 'Die Emoji-Tabelle kann jetzt heruntergeladen werden (etwa 90 MB von https://unicode.org/emoji/charts/full-emoji-list.html), oder wählen Sie eine gespeicherte Datei.' \
        "$work/empty.txt" &&
    sed -n '1,/^dialog button Beenden$/p' "$work/empty.txt" |
    grep -A2 -x 'dialog button Jetzt herunterladen' | tr '\n' '|' |
        grep -qx 'dialog button Jetzt herunterladen|dialog button Datei wählen…|dialog button Beenden|' &&
    grep -q '^dialog text .*hotel\.html' "$work/empty.txt" &&
    grep -qx 'selection -1 items 2' "$work/empty.txt" &&
    grep -q '^control ucs2Mode .* caption UCS-2 (14 Stück, funktionieren überall)$' "$work/empty.txt" ||
    fail "without a chart: $(cat "$work/empty.txt")"

# "Beenden": the program ends, its window never shown.
(cd "$work/empty" && exec "$wine" Pictorel.exe) >"$work/quit.log" 2>&1 &
quit_pid=$!
probe created choose Beenden >/dev/null || fail "no choice to quit: $(cat "$work/probe.log")"
wait_for_exit "$quit_pid" "the program after \"Beenden\""

# "Jetzt herunterladen" from the test server, by the window with the address
# given (window_host.exe): a download that stalls shows its progress while
# the window answers, and is cancelled: asked again, no chart written. Then
# one that arrives: the window opens with its columns.
set -- ${PICTOREL_CHART_SERVER:-}
if [ -n "${2:-}" ]; then
    served="http://127.0.0.1:$2"
    mkdir -p "$work/download/emoticons"
    cp "$build/tests/win32window/window_host.exe" "$work/download/"
    (cd "$work/download" && exec "$wine" window_host.exe "$served/stall/full-emoji-list.html") \
        >"$work/stall.log" 2>&1 &
    host_pid=$!
    probe created choose 'Jetzt herunterladen' await answers >/dev/null ||
        fail "no download: $(cat "$work/probe.log")"
    shoot download
    probe created choose Abbrechen choose Beenden >"$work/stall.txt" ||
        fail "the cancelled download: $(cat "$work/probe.log")"
    wait_for_exit "$host_pid" "the window after a cancelled download"
    grep -qx 'dialog text Emoji-Tabelle wird heruntergeladen' "$work/stall.txt" &&
        grep -q '^dialog text Herunterladen abgebrochen\.' "$work/stall.txt" &&
        [ ! -e "$work/download/full-emoji-list.html" ] ||
        fail "the cancelled download: $(cat "$work/stall.txt")"
    (cd "$work/download" && exec "$wine" window_host.exe "$served/charts/full-emoji-list.html") \
        >"$work/fetch.log" 2>&1 &
    host_pid=$!
    probe created choose 'Jetzt herunterladen' wait layout close >"$work/fetched.txt" ||
        fail "the download: $(cat "$work/probe.log")"
    wait_for_exit "$host_pid" "the window after a download"
    cmp -s "$work/download/full-emoji-list.html" \
        "$(dirname "$0")/../fixtures/skin-tones/full-emoji-list.html" &&
        grep -qx 'selection -1 items 2' "$work/fetched.txt" ||
        fail "the download: $(cat "$work/fetched.txt")"
else
    echo "drive_window: no download: PICTOREL_CHART_SERVER names no test server" >&2
    exit 1
fi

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
probe wait press await >/dev/null || fail "the press failed: $(cat "$work/probe.log")"
shoot summary
probe wait summary layout >"$work/after.txt" || fail "the press failed: $(cat "$work/probe.log")"
grep -qx 'selection 0 items 2' "$work/after.txt" && grep -qx 'checked 0 1' "$work/after.txt" ||
    fail "the choice did not hold: $(cat "$work/after.txt")"
pictures=$(ls "$work/bin/emoticons" | grep -c '\.png$')
grep -qx 'dialog title Pictorel' "$work/after.txt" &&
    grep -qx "dialog text $pictures Bilder nach .*emoticons geschrieben\." "$work/after.txt" &&
    grep -qx 'dialog button Ordner öffnen' "$work/after.txt" &&
    grep -qx 'title Pictorel' "$work/after.txt" ||
    fail "unexpected summary: $(cat "$work/after.txt")"
# The sample's rows a hundred times over, named as a browser saves them.
mkdir -p "$work/charts"
big=$(cd "$work/charts" && pwd)/"Full Emoji List, v16.0.html"
rows=$(grep -n '^<tr><td' "$chart" | head -n 1 | cut -d: -f1)
end=$(grep -n '^</table>' "$chart" | head -n 1 | cut -d: -f1)
{
    head -n $((rows - 1)) "$chart"
    for _ in $(seq 100); do sed -n "${rows},$((end - 1))p" "$chart"; done
    tail -n +"$end" "$chart"
} >"$big"
# Dropped on the window, it replaces the first chart.
probe wait drop "$(windows_path "$big")" layout close >"$work/drop.txt" ||
    fail "the drop: $(cat "$work/probe.log")"
grep -qx 'selection -1 items 2' "$work/drop.txt" &&
    grep -q '^control ucs2Mode .* caption UCS-2 (1400 Stück, funktionieren überall)$' "$work/drop.txt" ||
    fail "the dropped chart was not read: $(cat "$work/drop.txt")"
wait_for_exit "$program_pid" "the window"

"$linux_cli" export --chart "$work/bin/$(basename "$chart")" --vendor 0 --mode ucs4 \
    --out "$work/linux" >/dev/null
diff -r "$work/linux" "$work/bin/emoticons" >"$work/pack.diff" ||
    fail "the pack differs from pictorel-cli's: $(head -n 20 "$work/pack.diff")"
# The big chart given as the first argument, from another folder.
mkdir -p "$work/big/emoticons"
cp "$build/win32window/Pictorel.exe" "$work/big/"
(cd "$work/big" && exec "$wine" Pictorel.exe "$(windows_path "$big")") >"$work/big.log" 2>&1 &
big_pid=$!
probe wait layout select 0 press responsive summary >"$work/big.txt" ||
    fail "the big chart: $(cat "$work/probe.log")"
grep -q '^control ucs4Mode .* caption UCS-4 (5000 Stück, benötigt TeaSpeak-Server)$' "$work/big.txt" &&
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

# Started from the desktop without a chart: the newest file in the Downloads
# folder whose content is a chart, whatever its name; no dialog.
cp "$chart" "$downloads/Full Emoji List, v16.0.html"
printf '<html><body>Bitte anmelden</body></html>\n' >"$downloads/newer.html"
(cd "$work/empty" && exec "$wine" Pictorel.exe) >"$work/downloads.log" 2>&1 &
downloads_pid=$!
probe wait layout close >"$work/downloads.txt" ||
    fail "no window with the chart in Downloads: $(cat "$work/probe.log")"
wait_for_exit "$downloads_pid" "the window with the chart in Downloads"
grep -qx 'selection -1 items 2' "$work/downloads.txt" ||
    fail "the chart in Downloads was not read: $(cat "$work/downloads.txt")"

echo "drive_window: the choices without a chart (a file, quitting, a download cancelled and one done), layout and keys as the Qt window's, the dialogs, the summary, a drop, answers during a long export and its stop, the chart in Downloads, and $(ls "$work/bin/emoticons" | wc -l) files as pictorel-cli writes them"
