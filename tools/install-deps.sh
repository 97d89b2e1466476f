#!/bin/sh
# Installs the Debian packages of the named lists (tools/deps/LIST.txt) that
# are missing; apt-get update runs only when something has to be installed.
#   run      building and running the window and pictorel-cli
#   test     run's and what the tests, checks and the package need
#   windows  the MinGW-w64 cross build and Wine
# Usage: tools/install-deps.sh [--missing] LIST...
# As root it installs; as anyone else it names what is missing and the command
# that installs it, so that root installs once and a normal user builds.
# --missing only prints the missing packages, one line, and exits 0.
set -eu
here=$(dirname "$0")
only_list=false
if [ "${1:-}" = --missing ]; then
    only_list=true
    shift
fi
[ $# -gt 0 ] || {
    echo "Aufruf: tools/install-deps.sh [--missing] run|test|windows ..." >&2
    exit 2
}
files=""
for list in "$@"; do
    case $list in
    run | windows) files="$files $here/deps/$list.txt" ;;
    test) files="$files $here/deps/run.txt $here/deps/test.txt" ;;
    *)
        echo "Unbekannte Paketliste \"$list\" (erlaubt: run, test, windows)." >&2
        exit 2
        ;;
    esac
done
missing=""
# shellcheck disable=SC2086
for package in $(sed 's/#.*//' $files | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if $only_list; then
    echo "${missing# }"
    exit 0
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Es fehlen Debian-Pakete:$missing" >&2
    echo "Einmal als root installieren: sudo sh tools/install-deps.sh $*" >&2
    exit 1
fi
echo "Installiere:$missing"
apt-get -o DPkg::Lock::Timeout=600 update
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $missing
