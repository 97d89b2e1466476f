# Sourced by the scripts that drive a window: start_xvfb WORK starts a
# private X server (Xvfb) on a free display, logging to WORK/xvfb.log, and
# sets server_pid and DISPLAY. The caller defines fail() and stops the
# server.
start_xvfb() {
    # Xvfb picks a free display and writes its number to the given descriptor.
    Xvfb -displayfd 3 -screen 0 640x360x24 -nolisten tcp 3>"$1/display" 2>"$1/xvfb.log" &
    server_pid=$!
    tries=0
    while [ ! -s "$1/display" ]; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || fail "Xvfb did not start: $(cat "$1/xvfb.log")"
        sleep 0.1
    done
    DISPLAY=:$(head -n 1 "$1/display")
    export DISPLAY
}
