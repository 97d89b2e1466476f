#!/bin/sh
# Exports the bundled sample, and a chart with non-ASCII column titles, with
# pictorel-cli.exe under Wine and with the Linux build, and compares the
# packs file by file. Needs WINEPREFIX and a running wineserver
# (tools/test-windows.sh sets them up).
set -eu
windows_cli=$1
linux_cli=$2
root=$(cd "$(dirname "$0")/.." && pwd)
wine=$(command -v wine || echo /usr/lib/wine/wine64)
work=$(dirname "$windows_cli")/../compare
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The sample with its column titles in other scripts (UTF-8, so marked), in a
# folder whose name is not ASCII either.
charts="$work/Tabellen-ä"
mkdir -p "$charts"
cp "$root/samples/full-emoji-list.html" "$charts/full-emoji-list.html"
{
    printf '\357\273\277'
    sed -e 's/>Goog</>Γκουγκλ</' -e 's/>Twtr</>ツイッター</' "$root/samples/full-emoji-list.html"
} >"$charts/Übersicht-😀.html"

formats=emoticons,pidgin,psi,adium,mattermost,json,html
status=0
compare() {
    label=$1
    shift
    for side in linux windows; do
        rm -rf "$work/$side"
        mkdir -p "$work/$side"
    done
    (cd "$work/linux" && "$linux_cli" export "$@" --out "$work/linux/Ausgabe-ö" >/dev/null)
    (cd "$work/windows" && "$wine" "$windows_cli" export "$@" --out "$work/windows/Ausgabe-ö" \
        >/dev/null)
    if diff -r "$work/linux" "$work/windows" >"$work/$label.diff"; then
        echo "$label: identical"
    else
        echo "$label: different" >&2
        head -n 20 "$work/$label.diff" >&2
        status=1
    fi
}

compare sample-default --all --chart "$charts/full-emoji-list.html"
compare sample-formats --all --chart "$charts/full-emoji-list.html" --format "$formats" --size 32
compare titles-formats --all --chart "$charts/Übersicht-😀.html" --format "$formats" --size 32 \
    --mode ucs4
exit "$status"
