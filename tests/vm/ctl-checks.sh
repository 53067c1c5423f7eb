#!/bin/busybox sh
# tk318ctl on the real stack: list, set, baud and baud N against one tk318-virtual-reader,
# one PASS or FAIL line each, as tk318_vm_checks prints them. Exits 1 when a check failed.
# READER_OPTIONS: the transport's options of tk318-virtual-reader (--usb), if any.
ctl=/bin/tk318ctl
failed=0

# name, expected exit status, a pattern (grep -E) that a line of the output matches, arguments
check() {
    name=$1 want_status=$2 want_line=$3
    shift 3
    output=$("$ctl" "$@" 2>&1)
    status=$?
    if [ "$status" -eq "$want_status" ] && echo "$output" | grep -Eq -- "$want_line"; then
        echo "PASS: $name"
    else
        echo "FAIL: $name: exit $status: $(echo "$output" | tr '\n' ' ')"
        failed=1
    fi
}

serial=
[ -z "$READER_OPTIONS" ] || serial=TK318-VM-1 # a gadget has the serial number it is given
/bin/tk318-virtual-reader $READER_OPTIONS ${serial:+--serial "$serial"} \
    >/tmp/tk318-virtual-reader-ctl.log 2>&1 &
reader=$!
for _ in $(seq 50); do
    node=$(ls /dev/hidraw* 2>/dev/null | head -n 1)
    [ -z "$node" ] || break
    sleep 0.1
done

check "tk318ctl list shows the virtual reader's node" 0 "^$node	" list
if [ -n "$serial" ]; then
    check "tk318ctl list shows the gadget's manufacturer, product, serial number and, with no udev daemon, no port" 0 \
        "^$node	TK318	TK318 virtual reader	$serial	\(no port\)$" list
    check "tk318ctl --json list shows the gadget's manufacturer, product, serial number and a null port" 0 \
        "\"manufacturer\":\"TK318\",\"path\":\"$node\",\"port\":null,\"product\":\"TK318 virtual reader\",\"serial\":\"$serial\"" \
        --json list
fi
# The project's udev rule, run by udev's own judge against this node's sysfs tree.
rule_output=$(udevadm test --action=add "/sys/class/hidraw/${node#/dev/}" 2>&1)
if echo "$rule_output" | grep -q '60-tk318.rules' && echo "$rule_output" | grep -Eq '^[[:space:]]*TAGS=.*:uaccess:'; then
    echo "PASS: udevadm applies the project's rule to the reader's node: TAG uaccess"
else
    echo "FAIL: udevadm applies the project's rule to the reader's node: $(echo "$rule_output" | tail -n 20 | tr '\n' ' ')"
    failed=1
fi
check "tk318ctl set is acknowledged by the reader" 0 "^$node: acknowledged$" set --reverse --decimal
check "tk318ctl baud reads 2400 at power-on" 0 "^2400$" baud
check "tk318ctl baud 9600 sets the rate" 0 "^$node: baud rate set to 9600$" baud 9600
check "tk318ctl baud reads back 9600" 0 "^9600$" baud --device "$node"

kill -TERM "$reader"
wait "$reader"
check "tk318ctl list without a reader ends with 3" 3 "no reader attached" list
exit $failed
