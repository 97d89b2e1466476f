#!/bin/sh
# Builds the preview page of the bundled sample chart (first vendor column, UCS-4,
# 32 px pictures) in a temporary folder and takes a screenshot of it with
# headless Chromium.
#
# usage: tools/screenshot-preview.sh [OUT.png]   (default: preview.png here)
# environment: PICTOREL_BUILD_DIR (default build/default)
#
# Chromium is only needed here, not to build or test the program: it is
# installed from Debian with apt-get when missing (as root).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PICTOREL_BUILD_DIR:-$root/build/default}
shot=$(realpath -m "${1:-preview.png}")

if ! command -v chromium > /dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "chromium is missing; run as root or install it" >&2
        exit 1
    fi
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends chromium > /dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/cli/pictorel-cli" export --vendor 0 --mode ucs4 --size 32 --preview \
    --chart "$root/samples/full-emoji-list.html" --out "$work/pack"

# Chromium exits 0 even when it writes no picture: check that it did.
rm -f "$shot"
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --screenshot="$shot" --window-size=1000,800 \
    "file://$work/pack/index.html" > "$work/chromium.log" 2>&1 || true
if [ ! -s "$shot" ]; then
    cat "$work/chromium.log" >&2
    echo "no screenshot written" >&2
    exit 1
fi
echo "Screenshot of $work/pack/index.html in $shot"
