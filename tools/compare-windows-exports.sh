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

formats=emoticons,pidgin,psi,adium,mattermost,json,html,font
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
# The chart's own picture size, and the font alone.
compare font-only --all --chart "$charts/full-emoji-list.html" --format font --mode ucs4
compare titles-formats --all --chart "$charts/Übersicht-😀.html" --format "$formats" --size 32 \
    --mode ucs4

# font-install registers the font of the column titled in Greek for this user
# alone (file in the user's font folder, value under HKCU), and --uninstall
# takes both back.
fonts_key='HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
font_dir=$(dirname "$(find "$work/windows" -name PictorelEmoji.ttf | head -n 1)")
installed() {
    find "$WINEPREFIX/drive_c/users" -path '*/Local/Microsoft/Windows/Fonts/PictorelEmoji.ttf' |
        grep -q . && "$wine" reg query "$fonts_key" 2>/dev/null | grep -q 'PictorelEmoji\.ttf'
}
registered() {
    "$wine" reg query "$fonts_key" 2>/dev/null | grep -q 'PictorelEmoji\.ttf'
}
(cd "$font_dir" && "$wine" "$windows_cli" font-install PictorelEmoji.ttf >/dev/null)
if installed; then
    (cd "$font_dir" && "$wine" "$windows_cli" font-install --uninstall PictorelEmoji.ttf >/dev/null)
    if registered || find "$WINEPREFIX/drive_c/users" -name PictorelEmoji.ttf | grep -q .; then
        echo "font-install: --uninstall left the font behind" >&2
        status=1
    else
        echo "font-install: registered for the user and taken back"
    fi
else
    echo "font-install: the font is not registered for the user" >&2
    status=1
fi
exit "$status"
