# shellcheck shell=bash
# Sourced by the stop tests, after tests/wait-for.sh: the tk318ctl started last is $pid.
# shellcheck disable=SC2154 # pid is the sourcing script's
has_ended() { ! kill -0 "$pid" 2>/dev/null; }

# Sends the signal $1 to it, and expects it to end within a second with status $2; $3 names it.
stop_and_expect() {
    local signal=$1 want=$2 what=$3 status
    kill "-$signal" "$pid"
    if ! wait_for 10 has_ended; then
        kill -KILL "$pid"
        echo "$what still running 1 s after SIG$signal"
        exit 1
    fi
    wait "$pid"
    status=$?
    [ "$status" -eq "$want" ] || { echo "$what ended with $status after SIG$signal"; exit 1; }
}
