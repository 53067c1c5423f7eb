#!/usr/bin/env bash
# tk318ctl makes itself undumpable as it starts: the kernel then gives the files of its
# /proc/PID to root, whoever runs it, as it does for no dumpable process (sleep, the control).
# Run as nobody when the test runs as root, whose own processes' files are root's anyway.
set -uo pipefail
ctl=$1
# Cross-compiled, the program runs through the build's emulator, which takes on its state.
read -ra emulator <<<"${TK318_EMULATOR:-}"
dir=$(mktemp -d)
err=$dir/err
trap 'rm -rf "$dir"' EXIT
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    # Where nobody may run it, whatever the build folder's mode.
    chmod 755 "$dir"
    install -m 755 "$ctl" "$dir/tk318ctl"
    ctl=$dir/tk318ctl
    # ThreadSanitizer's suppressions too: the source tree may lie in a home nobody may enter.
    if [[ ${TSAN_OPTIONS:-} =~ suppressions=([^ :]+) ]]; then
        install -m 644 "${BASH_REMATCH[1]}" "$dir/tsan.supp"
        export TSAN_OPTIONS=${TSAN_OPTIONS/"${BASH_REMATCH[0]}"/suppressions=$dir/tsan.supp}
    fi
fi

# The owner of /proc/PID/environ of the command, once it runs (and has said READY on stderr,
# unless READY is empty), and the uid it runs as. Between setpriv's change of user and its exec,
# a process is not dumpable either: the command runs once the kernel gave the process its name,
# which exec does after it made it dumpable again.
owner_of() { # READY COMMAND...
    local ready=$1 name
    shift
    name=$(basename "$1" | cut -c1-15)
    "${as_user[@]}" "$@" 2>"$err" &
    pid=$!
    for _ in $(seq 50); do
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] &&
            { [ -z "$ready" ] || grep -q "$ready" "$err"; } && break
        sleep 0.1
    done
    echo "$(stat -c %u "/proc/$pid/environ") $(awk '/^Uid:/ { print $2 }' "/proc/$pid/status")"
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
}

read -r owner uid < <(owner_of "" sleep 30)
[ "$owner" = "$uid" ] || { echo "sleep's /proc files are uid $owner's, not its own ($uid)"; exit 1; }
read -r owner uid < <(owner_of monitoring "${emulator[@]}" "$ctl" --emulate monitor)
grep -q "monitoring" "$err" || { echo "tk318ctl monitor did not start: $(cat "$err")"; exit 1; }
[ "$uid" != 0 ] || { echo "tk318ctl ran as root: nothing to tell"; exit 1; }
[ "$owner" = 0 ] || { echo "tk318ctl is dumpable: its /proc files are uid $owner's"; exit 1; }
