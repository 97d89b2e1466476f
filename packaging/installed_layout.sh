#!/bin/sh
# Installs a build into a temporary root and runs both programs from there:
# the command-line tool's help, and the window started offscreen for a moment.
# Usage: installed_layout.sh BUILD_DIR WORK_DIR
set -eu
build=$1 work=$2
rm -rf "$work"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
bin=$work/root/usr/bin
for file in bin/pictorel-cli bin/Pictorel share/man/man1/pictorel-cli.1.gz \
    share/applications/org.pictorel.Pictorel.desktop \
    share/icons/hicolor/scalable/apps/org.pictorel.Pictorel.svg \
    share/metainfo/org.pictorel.Pictorel.metainfo.xml; do
    [ -e "$work/root/usr/$file" ] || { echo "not installed: /usr/$file" >&2; exit 1; }
done
"$bin/pictorel-cli" --help >/dev/null
# The window runs until closed: still running after two seconds is a start.
mkdir -p "$work/home"
status=0
(cd "$work/home" && HOME="$work/home" QT_QPA_PLATFORM=offscreen timeout 2 "$bin/Pictorel" >"$work/window.log" 2>&1) || status=$?
[ "$status" -eq 124 ] || { echo "the installed window stopped with status $status" >&2; exit 1; }
