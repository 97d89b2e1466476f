#!/bin/sh
# The Debian package as users get it, as root: no lintian errors; installed,
# both programs run from /usr/bin, and the window counts as installed there
# (it writes into "emoticons" in the folder it was started from, not beside
# itself in /usr/bin); then removed again. Run after `make package`.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(ls "$root"/build/package/pictorel_*.deb)
lintian --fail-on error "$deb"
work=$(mktemp -d)
# apt waits for a lock another installer holds, where dpkg would give up.
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
trap 'apt_get remove pictorel >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
apt_get install "$deb"
/usr/bin/pictorel-cli --version
mkdir "$work/start"
cp "$root/samples/full-emoji-list.html" "$work/start/"
sh "$root/tests/window/drive_window.sh" /usr/bin/Pictorel "$work/start" "$work/start/emoticons" \
    "$work/window"
[ ! -e /usr/bin/emoticons ] || { echo "test-package: the window wrote into /usr/bin" >&2; exit 1; }
apt_get remove pictorel
echo "test-package: installed, ran as an installed program, removed"
