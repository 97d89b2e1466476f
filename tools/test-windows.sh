#!/bin/sh
# Runs every unit test program of the Windows build under Wine, then checks
# that pictorel-cli.exe writes the same packs as the Linux build, then drives
# the window Pictorel.exe on a private X server. One private Wine prefix under
# the build folder; one wineserver for the programs without a window, one for
# the window.
# Ends with one line: "Windows tests: N passed, N failed, N skipped."
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko install dialog on the prefix's first start.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Under LANG=C Wine cannot make non-ASCII file names.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
wine=$(command -v wine || echo /usr/lib/wine/wine64)

# The first start makes the prefix (half a minute); the wineserver then stays
# for every program of the run. The prefix reports Windows 10, as the
# programs' manifests ask for (a new prefix says Windows 7).
"$wine" cmd /c exit >/dev/null 2>&1
wineserver -p
trap 'wineserver -k' EXIT
if ! "$wine" cmd /c ver 2>/dev/null | grep -q 'Windows 10\.'; then
    "$wine" winecfg -v win10 >/dev/null 2>&1
fi
version=$("$wine" cmd /c ver 2>/dev/null | tr -d '\r' | grep -o 'Windows [0-9.]*')
echo "Wine $("$wine" --version 2>/dev/null) as $version"

# The download tests' web server; the programs under Wine find it in the
# environment, its certificate authority by its path on drive Z:.
server_line=$build/chart-server.line
python3 "$root/tests/support/chart_server.py" "$root/tests/fixtures/skin-tones" --forever \
    >"$server_line" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wineserver -k' EXIT
for _ in $(seq 50); do [ -s "$server_line" ] && break; sleep 0.1; done
if read -r pid http https authority <"$server_line"; then
    PICTOREL_CHART_SERVER="$pid $http $https Z:$(printf '%s' "$authority" | tr / '\\')"
    export PICTOREL_CHART_SERVER
fi

passed=0 failed=0 skipped=0 failures=""
log=$build/test-windows.log
: >"$log"
run() {
    name=$1
    shift
    output=$("$wine" "$@" 2>&1)
    status=$?
    printf '%s\n' "$output" >>"$log"
    # GoogleTest's own counts.
    p=$(printf '%s\n' "$output" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p')
    s=$(printf '%s\n' "$output" | sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p')
    f=$(printf '%s\n' "$output" | sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p')
    passed=$((passed + ${p:-0}))
    skipped=$((skipped + ${s:-0}))
    failed=$((failed + ${f:-0}))
    # A program that ends without GoogleTest's summary did not finish (Wine
    # may end a crashed program with status 0).
    [ -z "$p" ] && [ -z "$f" ] && [ "$status" -eq 0 ] && status=1
    if [ "$status" -ne 0 ]; then
        [ -z "$f" ] && failed=$((failed + 1))
        failures="$failures $name"
        printf '%s\n' "$output" | grep -E -B 12 '^\[  FAILED  \] [A-Za-z]' | head -n 60
    fi
    echo "$name: ${p:-0} passed, ${f:-0} failed, ${s:-0} skipped (exit $status)"
}

cd "$build"
for program in tests/test_*.exe; do
    case $program in
    # The console test runs below, on a console.
    */test_platform.exe) run test_platform "$program" --gtest_filter='-Console.AConsole*' ;;
    *) run "$(basename "$program" .exe)" "$program" ;;
    esac
done
# The console tests need a console: Wine gives a program one on a terminal.
# Under `script` they run on a pseudo-terminal; GoogleTest's XML tells the
# outcome, as the console's rendering garbles the printed counts.
if command -v script >/dev/null 2>&1; then
    xml=$build/console-tests.xml
    rm -f "$xml"
    script -qec "'$wine' tests/test_platform.exe --gtest_filter='Console.AConsole*' \
        --gtest_output=xml:console-tests.xml" /dev/null >/dev/null 2>&1
    status=$?
    if [ -f "$xml" ] && grep -q 'result="skipped"' "$xml"; then
        skipped=$((skipped + 1))
    elif [ "$status" -eq 0 ] && [ -f "$xml" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures console"
        sed -n '/<failure/,/<\/failure>/p' "$xml" 2>/dev/null | head -n 30
    fi
    echo "console: exit $status"
else
    echo "The console tests do not run: no \`script\` for a terminal."
    skipped=$((skipped + 1))
fi
if [ -x "$root/build/default/cli/pictorel-cli" ]; then
    if sh "$root/tools/compare-windows-exports.sh" "$build/cli/pictorel-cli.exe" \
        "$root/build/default/cli/pictorel-cli"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures="$failures compare-exports"
    fi
else
    echo "The exports are not compared: build/default/cli/pictorel-cli is missing (make test-windows builds it)."
    failed=$((failed + 1))
fi
if [ -x "$root/build/default/cli/pictorel-cli" ]; then
    sh "$root/tests/win32window/drive_window.sh" "$build" "$root/samples/full-emoji-list.html" \
        "$root/build/default/cli/pictorel-cli" "$build/window-test"
    case $? in
    0) passed=$((passed + 1)) ;;
    77) skipped=$((skipped + 1)) ;;
    *)
        failed=$((failed + 1))
        failures="$failures window"
        ;;
    esac
fi

# Every skipped test with its reason (the line after GoogleTest's "Skipped").
awk '{ sub(/\r$/, "") }
     /: Skipped$/ { getline reason; sub(/\r$/, "", reason); next_reason = reason }
     /^\[  SKIPPED \] [A-Za-z]/ && next_reason != "" { print "Skipped: " $4 ": " next_reason; next_reason = "" }' \
    "$log" | sort -u
# The Linux build's unit tests, for comparison.
linux=0
for program in "$root"/build/default/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    count=$("$program" --gtest_list_tests | grep -c '^  ')
    linux=$((linux + count))
done
[ "$linux" -gt 0 ] && echo "The Linux build has $linux unit tests."
echo "Windows tests: $passed passed, $failed failed, $skipped skipped.${failures:+ Failed:$failures}"
[ "$failed" -eq 0 ]
