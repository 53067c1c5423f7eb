#!/bin/sh
# Runs in the guest that run-boot-checks.sh boots, from tk318-boot-checks.service once
# tk318ctl-watch.service has started: judges how the service met the reader present at boot,
# plugs in a second reader and judges that one too, purges the package, then prints one PASS or
# FAIL line per check and the service's journal on the serial console, and powers off. On the
# way it opens the key file and then the settings file to other users, and restarts the
# service with each.
# With --await-boot-reader (from tk318-boot-reader.service): waits until the boot reader's node
# is there and notes it. With --hold-udev (from tk318-boot-hold.rules): keeps udev from the
# boot reader's node (when it is the hidraw node named) until the checks let it go, at most
# 60 s.
boot_serial=TK318-BOOT-1
boot_node_file=/run/tk318-boot-node
udev_released=/run/tk318-udev-released

case "${1:-}" in
--await-boot-reader)
    for _ in $(seq 100); do
        for node in /dev/hidraw*; do
            [ -e "$node" ] && echo "$node" >"$boot_node_file" && exit 0
        done
        sleep 0.1
    done
    exit 1
    ;;
--hold-udev)
    grep -qx "HID_UNIQ=$boot_serial" "/sys/class/hidraw/$2/device/uevent" || exit 0
    deadline=$(($(date +%s) + 60))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        [ -e "$udev_released" ] && exit 0
        sleep 0.1
    done
    exit 0
    ;;
esac

unit=tk318ctl-watch.service
boot_log=/run/tk318-boot-reader.log
later_log=/run/tk318-later-reader.log
failed=0
. /usr/local/bin/checks-common.sh
# settings_file, key_file and key_bytes (the key as a command carries it: "A1 B2 ...")
. /etc/tk318-boot-checks.conf

watch_journal() { journalctl -q -b -u "$unit" -o cat; }
# The service's lines for the reader with serial $1, on one line.
lines_of() {
    seen=$(watch_journal | grep "  $1  " | tr '\n' ' ')
    echo "${seen:-no line for $1}"
}

# Waits up to $2 s until the service's journal holds a line that matches $1 (grep -E); found
# is 1 then, else 0.
await_journal() {
    found=0
    deadline=$(($(date +%s) + $2))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        watch_journal | grep -Eq -- "$1" && found=1 && return
        sleep 0.2
    done
}

# How many commands the two readers have received, all services' together.
commands_sent() {
    cat "$boot_log" "$later_log" | grep -c '^received output report'
}

# Waits until the readers have received $1 commands in all, $2 seconds at most.
await_commands() {
    deadline=$(($(date +%s) + $2))
    while [ "$(commands_sent)" -lt "$1" ] && [ "$(date +%s)" -lt "$deadline" ]; do
        sleep 0.2
    done
}

# The reader's only output report is a configuration command that carries the key.
check_received() { # name, log
    count=$(grep -c '^received output report' "$2")
    grep -Eq -- "^received output report[^:]*: 02 11 AA 10( [0-9A-F]{2}){9} $key_bytes( 00)* \(" "$2"
    verdict "$1" $(($? + (count != 1))) "$count output reports: $(grep '^received' "$2" | tr '\n' ' ')"
}

# Owner, group and mode of the file $2 are what $3 says: "OWNER:GROUP MODE".
check_node() { # name, node, expected
    seen=$(stat -c '%U:%G %a' "$2")
    [ "$seen" = "$3" ]
    verdict "$1" $? "$2 is $seen"
}

# The mode of $2 has none of the bits of $3 (octal) set, and root or $4 owns it.
check_mode() { # name, file, forbidden bits, other owner allowed
    set -- "$1" "$2" "$3" "$4" "$(stat -c '%a' "$2")" "$(stat -c '%U' "$2")"
    [ $((0$5 & 0$3)) -eq 0 ] && { [ "$6" = root ] || [ "$6" = "$4" ]; }
    verdict "$1" $? "$2 is $6, mode $5"
}

# systemd's copies of the settings and the key file are the service user's alone: the service's
# check step judges their sources, as root, before it copies them.
check_sources() {
    digits=$(echo "$key_bytes" | tr -d ' ')
    chmod 644 "$key_file"
    before=$(commands_sent)
    systemctl restart "$unit"
    await_journal "^tk318ctl: warning: --key-file $key_file: mode 0644 lets other users read the key" 10
    verdict "the journal names a key file's source that others can read" $((found != 1)) \
        "$(watch_journal | tail -n 4 | tr '\n' ' ')"
    state=$(systemctl is-active "$unit")
    [ "$state" = active ]
    verdict "the service runs on with that key file, as watch does" $? "$state"
    chmod 600 "$key_file"

    # A key written in a settings file that others can read is refused, and no restart
    # follows: nothing more reaches the readers.
    # The service started just now configures both readers: what it sends is counted before.
    await_commands $((before + 2)) 20
    sent=$(commands_sent)
    sed -i "s/^key-file = card-key\$/key = $digits/" "$settings_file"
    chmod 644 "$settings_file"
    systemctl restart "$unit" 2>/dev/null
    sleep 2
    refusal="^tk318ctl: $settings_file:[0-9]+: key: watch takes the key only from a file that only its owner can read: mode 0644"
    watch_journal | grep -Eq -- "$refusal"
    verdict "the service refuses a key in a settings file that others can read" $? \
        "$(watch_journal | tail -n 4 | tr '\n' ' ')"
    state=$(systemctl is-failed "$unit")
    restarts=$(systemctl show -p NRestarts --value "$unit")
    now=$(commands_sent)
    [ "$state" = failed ] && [ "$restarts" = 0 ] && [ "$now" = "$sent" ]
    verdict "the refused service stays failed, restarted 0 times, and sends nothing" $? \
        "$state, restarted $restarts times, $((now - sent)) more commands sent"
}

run_checks() {
    await_journal '^tk318ctl: watching for readers' 60
    verdict "tk318ctl-watch.service starts at boot and watches for readers" $((found != 1)) \
        "$(systemctl status --no-pager "$unit" 2>&1 | tr '\n' ' ')"

    read -r boot_node <"$boot_node_file"
    boot_state=$(stat -c '%U:%G %a' "$boot_node")
    # udev goes on with the boot reader's node once the service has had its go at it: a line
    # for the reader, or 3 s.
    await_journal "  $boot_node  $boot_serial  " 3
    touch "$udev_released"
    [ "$boot_state" = "root:root 600" ]
    verdict "the reader present at boot still had a node of root's when the service started" $? \
        "$boot_node was $boot_state"

    await_journal "  $boot_node  $boot_serial  acknowledged$" 30
    verdict "the reader present at boot is configured once udev has given the service its node" \
        $((found != 1)) "$(lines_of "$boot_serial")"

    start_reader "$later_log" --serial TK318-BOOT-2
    later_node=$node
    await_journal "  $later_node  TK318-BOOT-2  acknowledged$" 30
    verdict "a reader plugged in later is configured" $((found != 1)) "$(lines_of TK318-BOOT-2)"

    for serial in $boot_serial TK318-BOOT-2; do
        lines=$(watch_journal | grep -c "  $serial  ")
        verdict "the journal holds one line for $serial" $((lines != 1)) "$(lines_of "$serial")"
    done
    watch_journal | grep -q 'failed'
    verdict "no reader is reported as failed" $((! $?)) "$(watch_journal | grep 'failed' | tr '\n' ' ')"
    check_received "the reader present at boot received one command, with the key" "$boot_log"
    check_received "the reader plugged in later received one command, with the key" "$later_log"

    state=$(systemctl is-active "$unit")
    pid=$(systemctl show -p MainPID --value "$unit")
    user=$(getent passwd "$(awk '$1 == "Uid:" { print $2 }' "/proc/$pid/status")" | cut -d : -f 1)
    [ "$state" = active ] && [ "$user" = tk318 ]
    verdict "tk318ctl-watch.service runs on as the system user tk318" $? "$state, as $user"

    check_node "the boot reader's node is root:tk318 660 by the service's rule" "$boot_node" \
        "root:tk318 660"
    check_node "the later reader's node is root:tk318 660 by the service's rule" "$later_node" \
        "root:tk318 660"
    check_mode "the service's settings file is root's alone" "$settings_file" 077 root
    check_mode "the key file is root's alone (the service gets it as a credential)" "$key_file" \
        077 root

    check_sources
    journalctl -q -b -o cat | grep -Eiq -- "$digits|$key_bytes"
    verdict "the journal holds no trace of the card key" $((! $?)) "found in the journal"

    # Purged, the package leaves the readers' nodes as a reader gets them with no rule of its.
    apt-get purge -y -q tk318-config >/run/tk318-purge.log 2>&1
    verdict "apt purge removes the package" $? "$(tail -n 3 /run/tk318-purge.log | tr '\n' ' ')"
    udevadm settle --timeout 30
    check_node "after apt purge the boot reader's node is root's alone" "$boot_node" "root:root 600"
    check_node "after apt purge the later reader's node is root's alone" "$later_node" \
        "root:root 600"

    watch_journal | sed 's/^/tk318-boot: journal: /'
    if [ "$failed" -ne 0 ]; then
        for log in "$boot_log" "$later_log"; do
            echo "tk318-boot: --- $log"
            sed 's/^/tk318-boot: /' "$log"
        done
    fi
    echo "tk318-boot: checks exited with status $failed"
}

# In one piece on the console, which systemd and the kernel write to as well.
run_checks >/run/tk318-boot-checks.out 2>&1
cat /run/tk318-boot-checks.out >/dev/ttyS0
systemctl poweroff --no-block
