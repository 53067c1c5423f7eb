#!/bin/busybox sh
# tk318ctl watch on the real stack, on either transport: started with a settings file, it meets
# three virtual readers plugged in one after another, with serial numbers of their own, the
# second pulled while watch waits for its answer; then, run as nobody, a reader refused and tried
# again on a change event. One PASS or FAIL line each, as tk318_vm_checks
# prints them, and watch's own lines as "tk318-vm: watch: ...". Exits 1 when a check failed.
# READER_OPTIONS: the transport's options of tk318-virtual-reader (--usb), if any.
ctl=/bin/tk318ctl
failed=0

. /bin/checks-common.sh

# Waits up to 10 s until the file holds a line that matches the pattern (grep -E); found is 1
# then, else 0.
await_line() {
    found=0
    for _ in $(seq 200); do
        grep -Eq -- "$2" "$1" 2>/dev/null && found=1 && return
        sleep 0.05
    done
}

# Plugs in a virtual reader with serial number $1 and the other options, as start_reader does;
# log is then its log.
plug_reader() {
    serial=$1
    shift
    log=/tmp/tk318-virtual-reader-watch-$serial.log
    start_reader "$log" $READER_OPTIONS --serial "$serial" "$@"
}

# The settings, and the 17 bytes of the command that carries them after report id 2 and its
# length 0x11; a report is padded with zeros to its declared length.
echo A1B2C3D4E5F6 >/tmp/card-key
chmod 600 /tmp/card-key
cat >/tmp/watch.conf <<END
# what every reader gets
card-number = true
reverse = true
decimal = true
pages = 2-5
blocks = 1-9
key-b = true
key-file = card-key
timeout = 10
END
command="AA 10 01 02 02 00 02 05 01 09 02 A1 B2 C3 D4 E5 F6"
received="^received output report[^:]*: 02 11 $command( 00)* \([0-9]+ bytes\)$"
# The only output report: exactly the file's settings, once.
check_received() { # name, log
    count=$(grep -c '^received output report' "$2")
    grep -Eq -- "$received" "$2"
    verdict "$1" $(($? + (count != 1))) "$count output reports: $(grep '^received' "$2" | tr '\n' ' ')"
}
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}  '

"$ctl" watch --config /tmp/watch.conf >/tmp/watch.out 2>/tmp/watch.err &
watch=$!
# The line comes once watch listens for arrivals.
await_line /tmp/watch.err '^tk318ctl: watching for readers; Ctrl\+C ends$'
verdict "tk318ctl watch starts with a settings file" $((found != 1)) "$(cat /tmp/watch.err)"

plug_reader TK318-W-1
first=$reader first_node=$node first_log=$log
await_line /tmp/watch.out "${stamp}$node  TK318-W-1  acknowledged$"
verdict "tk318ctl watch configures the first reader as it comes, by its node and serial" \
    $((found != 1)) "$(cat /tmp/watch.out /tmp/watch.err)"

# The second never answers; it is pulled once the command has reached it.
plug_reader TK318-W-2 --silent
pulled_node=$node
await_line "$log" '^received output report'
kill -TERM "$reader"
wait "$reader"
await_line /tmp/watch.out "${stamp}$pulled_node  TK318-W-2  failed: reading the answer failed: device removed$"
verdict "tk318ctl watch names the failure of the reader pulled during its configuration" \
    $((found != 1)) "$(cat /tmp/watch.out /tmp/watch.err)"
check_received "the pulled reader received the file's 17 bytes before it went" "$log"

plug_reader TK318-W-3
last=$reader last_log=$log
await_line /tmp/watch.out "${stamp}$node  TK318-W-3  acknowledged$"
verdict "tk318ctl watch goes on after a failure and configures the third reader" \
    $((found != 1)) "$(cat /tmp/watch.out /tmp/watch.err)"

kill -TERM "$watch"
wait "$watch"
status=$?
lines=$(wc -l </tmp/watch.out)
verdict "SIGTERM ends tk318ctl watch with 0, one line per reader" \
    $((status + (lines != 3))) "exit $status, $lines lines: $(cat /tmp/watch.out)"
check_received "the first reader received exactly the file's 17 bytes" "$first_log"
check_received "the third reader received exactly the file's 17 bytes" "$last_log"
sed 's/^/tk318-vm: watch: /' /tmp/watch.out
for pid in $first $last; do
    kill -TERM "$pid"
    wait "$pid"
done

# Run as a user the node does not admit (root's, 0600, as before udev's rules), watch reports
# it, saying what the node is; once the node admits that user, the "change" that udev sends
# when it applies its rules (here written to the node's uevent, as udevadm trigger does)
# makes watch try it once more.
plug_reader TK318-W-4
denied=$reader denied_node=$node
su -s /bin/sh -c "exec $ctl watch --timeout 10" nobody >/tmp/watch-denied.out 2>/tmp/watch-denied.err &
watch=$!
await_line /tmp/watch-denied.out "${stamp}$denied_node  TK318-W-4  failed: permission denied on the reader's device node\. The reader's udev rule is installed: '/etc/udev/rules\.d/60-tk318\.rules'\. The node belongs to user root and group root with mode 0600, and user nobody may not open it\."
verdict "tk318ctl watch reports a node it may not open, with its owner and mode and the rule found" \
    $((found != 1)) "$(cat /tmp/watch-denied.out /tmp/watch-denied.err)"
chmod 666 "$denied_node"
echo change >"/sys/class/hidraw/${denied_node#/dev/}/uevent"
await_line /tmp/watch-denied.out "${stamp}$denied_node  TK318-W-4  acknowledged$"
verdict "a change event for the refused node makes tk318ctl watch try it again" \
    $((found != 1)) "$(cat /tmp/watch-denied.out /tmp/watch-denied.err)"
kill -TERM "$watch"
wait "$watch"
status=$?
lines=$(wc -l </tmp/watch-denied.out)
verdict "the refused reader has two lines, the refusal and the acknowledgement" \
    $((status + (lines != 2))) "exit $status, $lines lines: $(cat /tmp/watch-denied.out)"
sed 's/^/tk318-vm: watch: /' /tmp/watch-denied.out
kill -TERM "$denied"
wait "$denied"
[ -n "$first_node" ] || failed=1
exit $failed
