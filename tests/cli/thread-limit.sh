#!/usr/bin/env bash
# A thread that cannot be made (the user's process limit reached: EAGAIN) never aborts
# tk318ctl: set --all gives every reader its own line, its outcome or that failure. Run as root,
# for a uid that runs nothing else, so that the limit counts this run's threads alone.
set -uo pipefail
ctl=$1
# Cross-compiled, the program would run through the build's emulator, whose own threads the
# limit counts.
[ -z "${TK318_EMULATOR:-}" ] || { echo "the emulator's threads count against the limit"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "needs root, to run as a uid of its own"; exit 77; }
uid=
for candidate in $(seq 64000 64099); do
    if ! ps -u "$candidate" >/dev/null 2>&1 && ! getent passwd "$candidate" >/dev/null; then
        uid=$candidate
        break
    fi
done
[ -n "$uid" ] || { echo "no free uid in 64000-64099"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Where that uid may run it, whatever the build folder's mode.
chmod 755 "$dir"
install -m 755 "$ctl" "$dir/tk318ctl"
if [[ ${TSAN_OPTIONS:-} =~ suppressions=([^ :]+) ]]; then
    install -m 644 "${BASH_REMATCH[1]}" "$dir/tsan.supp"
    export TSAN_OPTIONS=${TSAN_OPTIONS/"${BASH_REMATCH[0]}"/suppressions=$dir/tsan.supp}
fi
# LeakSanitizer's check at the exit runs in a thread of its own, which the limit may forbid.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
readonly READERS=3
failed=0
# From no thread beside the first up to one for every reader, the stops' thread and a spare.
for limit in $(seq 1 $((READERS + 3))); do
    setpriv --reuid="$uid" --regid="$uid" --clear-groups prlimit --nproc="$limit" \
        "$dir/tk318ctl" --emulate "$READERS" set --all >"$dir/out" 2>"$dir/err"
    status=$?
    lines=0
    for ((i = 0; i < READERS; i++)); do
        grep -qx "emulated:$i: acknowledged" "$dir/out" ||
            grep -qx "tk318ctl: emulated:$i: no thread could be started for it: .*" "$dir/err" &&
            lines=$((lines + 1))
    done
    if [ "$status" -ne 0 ] && [ "$status" -ne 5 ] || [ "$lines" -ne "$READERS" ]; then
        echo "tk318ctl set --all with at most $limit threads: exit $status, a line for $lines of $READERS readers"
        cat "$dir/out" "$dir/err"
        failed=1
    fi
done
exit $failed
