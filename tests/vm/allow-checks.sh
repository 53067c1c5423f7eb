#!/bin/busybox sh
# tk318ctl's allow-lists on the USB transport, with udev's daemon running so that each reader's
# port (ID_PATH) is recorded as on an installed system: two virtual readers on two device
# controllers, so on two ports, and --only-port naming one. The other must receive no report
# and be named refused. One PASS or FAIL line each, as tk318_vm_checks prints them. Runs last:
# the daemon is stopped at its end, but what it did to the nodes stays. Exits 1 when a check
# failed.
ctl=/bin/tk318ctl
failed=0
readers=

. /bin/checks-common.sh

# udevadm is also the daemon, by the name it is called with; Debian's default rules give every
# USB device and interface its ID_PATH.
mkdir -p /run/udev/rules.d
cp /usr/share/tk318-vm/50-udev-default.rules /run/udev/rules.d/
ln -sf /bin/udevadm /bin/systemd-udevd
/bin/systemd-udevd --daemon >/tmp/udevd.log 2>&1
for _ in $(seq 50); do
    [ ! -e /run/udev/control ] || break
    sleep 0.1
done
[ -e /run/udev/control ]
verdict "udev's daemon runs in the VM" $? "$(cat /tmp/udevd.log)"

log_listed=/tmp/tk318-virtual-reader-allow-listed.log
log_other=/tmp/tk318-virtual-reader-allow-other.log
start_reader "$log_listed" --usb --udc dummy_udc.0 --serial TK318-A-1
node_listed=$node
start_reader "$log_other" --usb --udc dummy_udc.1 --serial TK318-A-2
node_other=$node
udevadm settle --timeout=10

# The ports as list shows them, in its last column.
port_of() { "$ctl" list | awk -F '\t' -v node="$1" '$1 == node { print $5 }'; }
port_listed=$(port_of "$node_listed")
port_other=$(port_of "$node_other")
case "$port_listed" in *usb-0:1:1.0) ok=0 ;; *) ok=1 ;; esac
[ "$port_listed" != "$port_other" ] || ok=1
verdict "tk318ctl list shows each reader's own USB port, as udev recorded it" $ok \
    "'$port_listed' and '$port_other': $("$ctl" list | tr '\t\n' '| ')"

echo A1B2C3D4E5F6 >/tmp/allow-key
chmod 600 /tmp/allow-key
"$ctl" set --all --reverse --key-file /tmp/allow-key --only-port "$port_listed" \
    >/tmp/allow.out 2>/tmp/allow.err
status=$?
verdict "set --all --only-port ends with the refusal's exit code 6" $((status != 6)) \
    "exit $status: $(cat /tmp/allow.out /tmp/allow.err)"
grep -qx "tk318ctl: $node_other: refused: port $port_other is not in only-port; nothing sent" \
    /tmp/allow.err
verdict "the reader on the other port is named refused" $? "$(cat /tmp/allow.err)"
grep -qx "$node_listed: acknowledged" /tmp/allow.out
verdict "the reader on the port named is configured" $? "$(cat /tmp/allow.out /tmp/allow.err)"
grep -q '^received output report' "$log_other"
verdict "the reader on the other port received no report at all" $((! $?)) "$(cat "$log_other")"
grep -Eq '^received output report[^:]*: 02 11 AA 10 00 02 01 00 00 00 00 00 01 A1 B2 C3 D4 E5 F6' \
    "$log_listed"
verdict "the reader on the port named received the command with the key" $? "$(cat "$log_listed")"

# watch, as the service runs it: the reader on the other port is refused as it comes again.
"$ctl" watch --key-file /tmp/allow-key --only-port "$port_listed" \
    >/tmp/allow-watch.out 2>/tmp/allow-watch.err &
watch=$!
for _ in $(seq 200); do
    [ "$(wc -l </tmp/allow-watch.out)" -lt 2 ] || break
    sleep 0.05
done
kill "$reader"
wait "$reader"
: >"$log_other"
start_reader "$log_other" --usb --udc dummy_udc.1 --serial TK318-A-2
for _ in $(seq 200); do
    [ "$(wc -l </tmp/allow-watch.out)" -lt 3 ] || break
    sleep 0.05
done
kill -TERM "$watch"
wait "$watch"
grep -Eq "  $node  TK318-A-2  refused: port $port_other is not in only-port; nothing sent$" \
    /tmp/allow-watch.out
verdict "watch names the replugged reader on the other port refused" $? \
    "$(cat /tmp/allow-watch.out /tmp/allow-watch.err)"
grep -q '^received output report' "$log_other"
verdict "watch sent the replugged reader on the other port nothing" $((! $?)) "$(cat "$log_other")"
sed 's/^/tk318-vm: allow: /' /tmp/allow-watch.out

for pid in $readers; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
done
udevadm control --exit
exit $failed
