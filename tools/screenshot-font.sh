#!/bin/sh
# Makes docs/emoji-font.png: a GTK dialog (zenity) with a line of emoji as
# the system's own emoji font draws it, then again after font-install of a
# column's colour font; both under Xvfb, in a home folder of their own.
# Needs zenity, xvfb, xdotool, imagemagick and fontconfig, and an emoji font
# of the system's for the "before" side (Debian's fonts-noto-color-emoji).
# usage: tools/screenshot-font.sh PICTOREL_CLI CHART VENDOR OUT.png
set -eu
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
chart=$2
vendor=$3
out=$4
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
fail() {
    echo "$*" >&2
    exit 1
}
. "$root/tests/support/xvfb.sh"
start_xvfb "$work"
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" NO_AT_BRIDGE=1 GTK_THEME=Adwaita
mkdir -p "$HOME"

text='<span font="20">Hallo 😀 👋🏽 👨‍👩‍👦 🇩🇪 ❤️‍🔥 #️⃣ 🏴󠁧󠁢󠁳󠁣󠁴󠁿</span>'
# shot TITLE FILE: the dialog's window once it is drawn.
shot() {
    zenity --info --no-wrap --title "$1" --text "$text" >/dev/null 2>&1 &
    dialog=$!
    window=$(xdotool search --sync --name "^$1\$" | head -n 1)
    sleep 2
    import -window "$window" "$2"
    kill "$dialog"
}

shot "Vorher" "$work/before.png"
"$cli" export --chart "$chart" --vendor "$vendor" --mode ucs4 --format font --out "$work/pack" \
    >/dev/null
"$cli" font-install "$work/pack"/*.ttf >/dev/null
shot "Nachher" "$work/after.png"
# Each shot under a caption, one above the other.
caption() {
    convert "$1" -background white -gravity north -splice 0x28 -font DejaVu-Sans -pointsize 15 \
        -annotate +0+6 "$2" "$1"
}
caption "$work/before.png" "Vorher: die Emoji-Schrift des Systems"
caption "$work/after.png" "Nachher: pictorel-cli font-install $(basename "$work/pack"/*.ttf)"
convert "$work/before.png" "$work/after.png" -background white -gravity west -append "$out"
