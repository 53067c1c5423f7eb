#!/bin/busybox sh
# tk318ctl against readers that misbehave, on the real stack through uhid: device strings with
# control characters, quotes and non-ASCII; baud answers that hold no rate or never come; a
# flood of unasked reports; an unplug during set --all; the stop signals. One PASS or FAIL
# line each, as tk318_vm_checks prints them. Exits 1 when a check failed.
ctl=/bin/tk318ctl
log=/tmp/tk318-virtual-reader-hostile.log
failed=0
readers=

. /bin/checks-common.sh

stop_readers() {
    for pid in $readers; do
        kill -TERM "$pid"
        wait "$pid"
    done
    readers=
}

# Runs tk318ctl, never longer than 20 s; status, /tmp/out and /tmp/err hold what came of it.
run() {
    timeout -s KILL 20 "$ctl" "$@" >/tmp/out 2>/tmp/err
    status=$?
}
seen() { echo "exit $status, out: $(cat /tmp/out), err: $(cat /tmp/err)"; }
has() { grep -qF -- "$2" "$1"; }
# Sets waiting to 1 once a thread of process $1 is blocked in system call $2, within 10 s, else
# to 0. A stop signal sent then finds tk318ctl's handler in place, however slow its start (a
# sanitizer build under TCG takes seconds), and lands in the wait it is to cut short.
await_syscall() {
    waiting=0
    for _ in $(seq 200); do
        for task in /proc/$1/task/*; do
            read -r syscall _ <"$task/syscall" 2>/dev/null && [ "$syscall" = "$2" ] && waiting=1 && return
        done
        sleep 0.05
    done
}

# Device strings: escaped for the terminal, as they are in JSON, and non-ASCII without LANG.
esc=$(printf '\033')
tab=$(printf '\t')
start_reader "$log" --product "TK${esc}[31m318${tab}\"q\" 中文读卡器" --serial "éé"
run list
fields=$(awk -F "$tab" '{ print NF }' /tmp/out | head -n 1)
has /tmp/out "TK\\x1B[31m318\\t\"q\" 中文读卡器${tab}éé${tab}(no port)"
verdict "tk318ctl list shows control characters escaped and non-ASCII as it is" \
    $((status + $? + (${fields:-0} != 5))) "$(seen)"
run --json list
has /tmp/out "{\"exit\":0,\"readers\":[{\"manufacturer\":\"\",\"path\":\"$node\",\"port\":null,\"product\":\"TK\\u001b[31m318\\t\\\"q\\\" 中文读卡器\",\"serial\":\"éé\"}]}"
verdict "tk318ctl --json list gives the strings whole, escaped as JSON" $((status + $?)) "$(seen)"
stop_readers

# A serial number that turns the line around (U+202E): escaped in text and in JSON alike.
rlo=$(printf '\342\200\256')
start_reader "$log" --serial "${rlo}1-W-813KT"
run list
has /tmp/out "${tab}\\u202E1-W-813KT${tab}" && ! has /tmp/out "$rlo"
verdict "tk318ctl list shows a direction override in a serial number escaped" $((status + $?)) "$(seen)"
run --json list
has /tmp/out "\"serial\":\"\\u202E1-W-813KT\"" && ! has /tmp/out "$rlo"
verdict "tk318ctl --json list gives a direction override as \\u202E" $((status + $?)) "$(seen)"
stop_readers

# Baud answers that are short or of another id are transfer failures, as is none at all.
for answer in "FE" "FE 00 25" "01 12 34 56 78"; do
    start_reader "$log" --baud-answer "$answer"
    run baud
    has /tmp/err "$node: reading the baud rate failed: the answer $answer is no baud rate report"
    verdict "tk318ctl baud refuses the answer $answer with 5" $(((status != 5) + $?)) "$(seen)"
    stop_readers
done
start_reader "$log" --baud-answer none
run baud
has /tmp/err "$node: reading the baud rate failed: transfer failed"
verdict "tk318ctl baud ends with 5 when the answer never comes" $(((status != 5) + $?)) "$(seen)"
# A stop signal cuts the kernel's wait for that answer short: it is sent once tk318ctl is in
# that wait, blocked in the ioctl (system call 16).
"$ctl" baud >/tmp/out 2>/tmp/err &
ctl_pid=$!
await_syscall "$ctl_pid" 16
started=$(date +%s)
kill -TERM "$ctl_pid"
wait "$ctl_pid"
status=$?
verdict "SIGTERM ends tk318ctl baud during the kernel's wait with 143" \
    $(((status != 143) + (waiting != 1) + ($(date +%s) - started > 2))) \
    "$(seen), seen in the kernel's wait: $waiting"
stop_readers

# A flood of unasked id-1 reports, each longer than the reader declares.
start_reader "$log" --flood 2
run set
has /tmp/err "$node: unrelated report while waiting for the answer: 01 EE EE EE"
verdict "tk318ctl set is acknowledged amid unasked reports, each shown as unrelated" \
    $((status + $?)) "$(seen)"
has /tmp/out "$node: acknowledged"
verdict "tk318ctl set says which reader acknowledged" $? "$(seen)"
# A pipe whose reader has gone, with SIGPIPE ignored as under systemd, ends monitor with 5.
(
    trap '' PIPE
    timeout -s KILL 10 "$ctl" monitor 2>/tmp/err
    echo $? >/tmp/status
) | head -n 1 >/tmp/out
status=$(cat /tmp/status)
status=${status:-99}
fields=$(awk '{ print NF }' /tmp/out | head -n 1)
has /tmp/err "tk318ctl: writing the output failed: Broken pipe"
verdict "tk318ctl monitor ends with 5 once its pipe's reader has gone" $(((status != 5) + $?)) \
    "$(seen)"
verdict "tk318ctl monitor prints a report longer than declared whole" $((${fields:-0} != 102)) \
    "$fields fields: $(cat /tmp/out)"
stop_readers

# An unplug during set --all: every line names the reader it is about. Every reader is told at
# once; the second is unplugged once all three have their command, while tk318ctl waits in
# poll() for the silent ones.
start_reader "$log" --silent
silent=$node
start_reader "$log" --silent
unplugged=$node
start_reader "$log"
last=$node
received_before=$(grep -c '^received output report' "$log")
"$ctl" set --all --timeout 3 >/tmp/out 2>/tmp/err &
ctl_pid=$!
await_syscall "$ctl_pid" 7
for _ in $(seq 200); do
    [ "$(grep -c '^received output report' "$log")" -ge $((received_before + 3)) ] && break
    sleep 0.05
done
set -- $readers
kill -TERM "$2"
wait "$2"
readers="$1 $3"
wait "$ctl_pid"
status=$?
has /tmp/err "$silent: no answer within 3 s" &&
    has /tmp/err "$unplugged: reading the answer failed: device removed" &&
    has /tmp/out "$last: acknowledged"
verdict "tk318ctl set --all reports each reader by its own node when one is unplugged" \
    $(((status != 4) + $? + (waiting != 1))) "$(seen), seen in the wait: $waiting"

# A symlink to the node is the same reader.
ln -sf "$last" /tmp/reader-link
run baud --device /tmp/reader-link
has /tmp/out "2400"
verdict "tk318ctl --device takes a symlink to the node" $((status + $?)) "$(seen)"

# SIGINT ends a set that waits for an answer at once, printing nothing. It is sent once
# tk318ctl waits for the answer, in poll() (system call 7).
"$ctl" --json set --device "$silent" --timeout 60 >/tmp/out 2>/tmp/err &
ctl_pid=$!
await_syscall "$ctl_pid" 7
started=$(date +%s)
kill -INT "$ctl_pid"
wait "$ctl_pid"
status=$?
verdict "SIGINT ends tk318ctl set with 130 and no document" \
    $(((status != 130) + $(wc -c </tmp/out) + (waiting != 1) + ($(date +%s) - started > 2))) \
    "$(seen), seen in the wait: $waiting"
stop_readers

# Devices that only look like a reader, beside a reader: one on the Bluetooth bus with the
# reader's ids, and a 1234:5678 one whose name forges the reader's ids in its uevent. A reader is
# what the kernel says it is: watch, list and set --all never open them.
"$ctl" watch --card-number >/tmp/watch.out 2>/tmp/watch.err &
watch_pid=$!
for _ in $(seq 200); do
    has /tmp/watch.err "tk318ctl: watching for readers" && break
    sleep 0.05
done
impostor_log=/tmp/tk318-virtual-reader-impostor.log
start_reader "$impostor_log" --bus 5
start_reader "$impostor_log" --ids 1234:5678 --product "$(printf 'x\nHID_ID=0003:000010C4:00008468')"
start_reader "$log" --serial GENUINE
genuine=$node
for _ in $(seq 200); do
    has /tmp/watch.out "  $genuine  GENUINE  acknowledged" && break
    sleep 0.05
done
kill -TERM "$watch_pid"
wait "$watch_pid"
status=$?
has /tmp/watch.out "  $genuine  GENUINE  acknowledged"
verdict "tk318ctl watch configures the reader and none of the devices that only look like one" \
    $((status + $? + ($(wc -l </tmp/watch.out) != 1))) "exit $status, out: $(cat /tmp/watch.out)"
run list
has /tmp/out "$genuine$tab"
verdict "tk318ctl list shows the reader alone, not a device on another bus or with a forged name" \
    $((status + $? + ($(wc -l </tmp/out) != 1))) "$(seen)"
run set --all
has /tmp/out "$genuine: acknowledged"
verdict "tk318ctl set --all sends to the reader alone" \
    $((status + $? + ($(wc -l </tmp/out) != 1))) "$(seen)"
opened=$(grep -c -e '^opened by a program' -e '^received' "$impostor_log")
verdict "the devices that only look like a reader are never opened" "$opened" \
    "$(cat "$impostor_log")"
stop_readers
exit $failed
