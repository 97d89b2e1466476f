#!/bin/sh
# Packs pictorel-cli.exe, the README and the licenses of the program and of
# the libraries linked into it as build/pictorel-windows-x64.zip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
archive=$root/build/pictorel-windows-x64.zip
staging=$build/package/pictorel-windows-x64
rm -rf "$staging" "$archive"
mkdir -p "$staging/licenses"
cp "$build/cli/pictorel-cli.exe" "$staging/"
x86_64-w64-mingw32-strip "$staging/pictorel-cli.exe"
cp "$root/README.md" "$staging/"
[ -f "$root/LICENSE" ] && cp "$root/LICENSE" "$staging/licenses/Pictorel.txt"
# The libraries' copyright files as Debian ships them.
for package in libspng-dev libwebp-dev libz-mingw-w64-dev libstb-dev libcli11-dev \
    gcc-mingw-w64-x86-64-posix-runtime mingw-w64-common; do
    if [ -f "/usr/share/doc/$package/copyright" ]; then
        cp "/usr/share/doc/$package/copyright" "$staging/licenses/$package.txt"
    fi
done
(cd "$build/package" && zip -q -r -X "$archive" pictorel-windows-x64)
echo "$archive"
