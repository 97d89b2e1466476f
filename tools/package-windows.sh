#!/bin/sh
# Packs the window Pictorel.exe, pictorel-cli.exe, an empty "emoticons"
# folder beside them (where the window writes), the README, Pictorel's licence
# (MIT) and the copyright files of the libraries linked into them as
# build/pictorel-windows-x64.zip.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
deps=${PICTOREL_WINDOWS_DEPS:-$root/build/windows-deps}
archive=$root/build/pictorel-windows-x64.zip
staging=$build/package/pictorel-windows-x64
rm -rf "$staging" "$archive"
mkdir -p "$staging/licenses" "$staging/emoticons"
cp "$build/cli/pictorel-cli.exe" "$build/win32window/Pictorel.exe" "$staging/"
x86_64-w64-mingw32-strip "$staging/pictorel-cli.exe" "$staging/Pictorel.exe"
cp "$root/README.md" "$staging/"
cp "$root/LICENSE" "$staging/licenses/Pictorel.txt"
# The libraries built from Debian's sources (libspng, libwebp, libdeflate,
# libzip), then those taken from Debian's packages as they are.
cp "$deps"/licenses/libspng.txt "$deps"/licenses/libwebp.txt "$deps"/licenses/libdeflate.txt \
    "$deps"/licenses/libzip.txt "$staging/licenses/"
for package in libz-mingw-w64-dev libstb-dev libcli11-dev gcc-mingw-w64-x86-64-posix-runtime \
    mingw-w64-common; do
    cp "/usr/share/doc/$package/copyright" "$staging/licenses/$package.txt"
done
(cd "$build/package" && zip -q -r -X "$archive" pictorel-windows-x64)
echo "$archive"
