#!/bin/sh
# Installs the Debian packages of tools/deps.txt that are missing.
# Runs apt-get update only when something has to be installed.
set -eu
here=$(dirname "$0")
missing=""
for package in $(grep -v '^#' "$here/deps.txt"); do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
if [ "$(id -u)" -ne 0 ]; then
    echo "Run as root (or install these packages yourself):$missing" >&2
    exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
