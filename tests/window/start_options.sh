#!/bin/sh
# The window's start without a display or with arguments it does not take:
# a German message on standard error and an exit status, never Qt's abort.
# Usage: start_options.sh PICTOREL
set -u
program=$1
failed=0
# expect STATUS MESSAGE-START COMMAND...
expect() {
    status=$1 message=$2
    shift 2
    err=$("$@" 2>&1 >/dev/null)
    got=$?
    case $err in
    "$message"*) [ "$got" -eq "$status" ] && return ;;
    esac
    echo "FAIL: $*: exit $got (want $status): $err"
    failed=1
}
expect 2 "Unbekannte Option --bogus." "$program" --bogus
expect 2 'Unerwartetes Argument "chart.html".' "$program" chart.html
expect 2 'Unerwartetes Argument "x".' "$program" --help x
expect 1 "Keine Anzeige: Pictorel braucht" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program"
# A display named but not there.
expect 1 "Keine Anzeige: Pictorel braucht" env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 "$program"
"$program" --version | grep -q '^Lizenz: MIT ' || { echo "FAIL: --version names no licence"; failed=1; }
exit $failed
