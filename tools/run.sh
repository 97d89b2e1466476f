#!/bin/sh
# Lays out build/run (the program, the "emoticons" folder beside it, the
# sample chart in the current directory) and starts the window there. Without
# a display it runs the same export headless with pictorel-cli.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PICTOREL_BUILD_DIR:-$root/build/default}
run=$root/build/run

mkdir -p "$run/emoticons"
# A copy, not a link: the program finds "emoticons" beside its own file.
cp -f "$build/window/Pictorel" "$run/Pictorel"
cp -f "$root/samples/full-emoji-list.html" "$run/full-emoji-list.html"
cd "$run"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec ./Pictorel
fi

echo "Keine Anzeige (DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt): pictorel-cli exportiert stattdessen die erste Herstellerspalte im Modus UCS-4."
"$build/cli/pictorel-cli" export --vendor 0 --mode ucs4 \
    --chart "$run/full-emoji-list.html" --out "$run/emoticons"
pictures=$(find "$run/emoticons" -maxdepth 1 -name '*.png' | wc -l)
lines=$(($(wc -l <"$run/emoticons/emoticons.txt")))
echo "$pictures Bilder und emoticons.txt ($lines Zeilen) nach $run/emoticons geschrieben:"
head -n 5 "$run/emoticons/emoticons.txt" | sed 's/^\xEF\xBB\xBF//; s/\r$//; s/^/  /'
[ "$lines" -le 5 ] || echo "  ..."
