#!/bin/sh
# Fails when a source includes a header from a folder its layer may not use,
# as docs/layout.md's table has them: text on nothing; markup and
# platform on text; picture on nothing; font on text and picture; pack on
# text, markup, platform, picture and font; front (what both windows share) on text, platform and pack;
# window (Qt) and win32window (Win32) on front and pack; cli on pack, picture and
# platform (the console and its arguments are the system's).
# Tests, benchmarks and fuzz targets may use any.
set -eu
cd "$(dirname "$0")/.."
allowed() {
    case "$1" in
    text) echo "text" ;;
    markup) echo "text markup" ;;
    platform) echo "text platform" ;;
    picture) echo "picture" ;;
    font) echo "text picture font" ;;
    pack) echo "text markup platform picture font pack" ;;
    front) echo "text platform pack front" ;;
    window) echo "front pack window" ;;
    win32window) echo "front pack win32window" ;;
    cli) echo "platform picture font pack cli" ;;
    esac
}
status=0
for folder in text markup platform picture font pack front window win32window cli; do
    for file in $(git ls-files "$folder/*.cpp" "$folder/*.h"); do
        for used in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z0-9]*\)\/.*"/\1/p' "$file"); do
            case " $(allowed "$folder") " in
            *" $used "*) ;;
            *)
                echo "$file includes from $used/, a folder above $folder/"
                status=1
                ;;
            esac
        done
    done
done
exit $status
