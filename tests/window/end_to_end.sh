#!/bin/sh
# The real program in a real X server, driven by real input events
# (drive_window.sh): as a portable copy, which writes into "emoticons" beside
# itself, then with a program folder it may not write, as when installed,
# which makes "emoticons" in the folder it was started from.
#   end_to_end.sh PROGRAM SAMPLE_CHART WORK
set -eu
program=$1 chart=$2 work=$3
drive="sh $(dirname "$0")/drive_window.sh"
fail() { echo "end_to_end: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/bin/emoticons" "$work/charts"
cp "$program" "$work/bin/Pictorel"
cp "$chart" "$work/charts/full-emoji-list.html"

# Started from the chart's folder; the pack goes beside the program.
$drive "$work/bin/Pictorel" "$work/charts" "$work/bin/emoticons" "$work/portable"
[ ! -e "$work/charts/emoticons" ] || fail "the portable copy wrote into the current directory"

# The same in a folder that "nobody" can reach, whoever owns the build; it
# stays for a look when the run fails.
spare=$(mktemp -d -p /tmp pictorel-window.XXXXXX)
chmod 755 "$spare"
mkdir -p "$spare/bin" "$spare/charts"
cp "$program" "$spare/bin/Pictorel"
cp "$chart" "$spare/charts/full-emoji-list.html"
chmod a-w "$spare/bin"
[ "$(id -u)" -ne 0 ] || chown nobody "$spare/charts"
$drive "$spare/bin/Pictorel" "$spare/charts" "$spare/charts/emoticons" "$spare/run" --unprivileged ||
    fail "see $spare"
[ ! -e "$spare/bin/emoticons" ] || fail "the installed copy wrote beside itself"
chmod -R u+w "$spare"
rm -rf "$spare"
