#!/bin/busybox sh
# The many-readers benchmark, in the guest of run-vm-checks.sh --suite bench: tk318ctl set --all
# and watch against 1, 16 and 64 virtual readers on uhid, silent readers among good ones, and
# 1 to 4 USB gadget readers. Prints its table as "bench: " lines (Markdown): each figure, what
# it is measured against and its goal, met or missed. A figure never fails it; a reader that
# was not configured, or a case that could not be set up, does (exit 1).
# READER_OPTIONS: the transport's options of tk318-virtual-reader (--usb), if any.
ctl=/bin/tk318ctl
transport=$(cat /transport)
timeout_s=2 # tk318ctl's own default --timeout
failed=0
readers=

row() { # cells...
    line="bench: |"
    for cell in "$@"; do line="$line $cell |"; done
    echo "$line"
}
fail() {
    echo "bench: FAIL: $*"
    failed=1
}

# Milliseconds since the epoch, from the kernel's clock as a file's time takes it (busybox's
# date has no fractions): now, a file's status change, or one of watch's local time stamps.
file_ms() { # file, stat's fields for seconds and the human form: %Y %y or %Z %z
    stat -c "$2" "$1" | awk '{ split($3, t, "."); printf "%.0f\n", $1 * 1000 + substr(t[2] "000", 1, 3) }'
}
now_ms() {
    touch /tmp/bench-clock
    file_ms /tmp/bench-clock '%Y %y'
}
node_ms() { file_ms "$1" '%Z %z'; }
stamp_ms() { # "YYYY-MM-DD HH:MM:SS.mmm"
    echo "$(date -d "${1%.*}" +%s) ${1##*.}" | awk '{ printf "%.0f\n", $1 * 1000 + $2 }'
}
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f s", ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "?" }'; }
plural() { [ "$1" -eq 1 ] && echo "$2" || echo "${2}s"; }
judge() { [ "$1" -eq 0 ] && echo met || echo missed; }

node_count() { ls /dev/hidraw* 2>/dev/null | wc -l; }
# Waits up to $2 s until there are $1 nodes; false if not.
await_nodes() {
    deadline=$(($(date +%s) + $2))
    while [ "$(node_count)" -ne "$1" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Starts $1 readers at once, without waiting for their nodes, with the options after $1;
# each gadget on a controller of its own, from dummy_udc.$first_udc on.
first_udc=0
plug_readers() {
    count=$1
    shift
    i=0
    while [ "$i" -lt "$count" ]; do
        udc=
        [ "$transport" != usb ] || udc="--udc dummy_udc.$((first_udc + i))"
        /bin/tk318-virtual-reader $READER_OPTIONS $udc --serial "B$$-$first_udc-$i" "$@" \
            >>/tmp/tk318-virtual-reader-bench.log 2>&1 &
        readers="$readers $!"
        i=$((i + 1))
    done
    first_udc=$((first_udc + count))
}
unplug_readers() {
    for pid in $readers; do kill -TERM "$pid"; done
    for pid in $readers; do wait "$pid"; done
    readers= first_udc=0
    await_nodes 0 30 || fail "nodes left after the readers were stopped: $(echo /dev/hidraw*)"
}

# tk318ctl set --all on the readers plugged in now, $1 times after one run that is not timed,
# so that each case times a warm start; wall_ms is the median wall time, status the exit
# status of the last run and /tmp/set.out its lines.
time_set_all() {
    "$ctl" set --all --card-number --timeout "$timeout_s" >/dev/null 2>&1
    : >/tmp/set.times
    for _ in $(seq "$1"); do
        from=$(now_ms)
        "$ctl" set --all --card-number --timeout "$timeout_s" >/tmp/set.out 2>/tmp/set.err
        status=$?
        echo $(($(now_ms) - from)) >>/tmp/set.times
    done
    wall_ms=$(median /tmp/set.times)
}

# Starts tk318ctl watch and waits for its start line; false if none within 30 s.
start_watch() {
    "$ctl" watch --card-number --timeout "$timeout_s" >/tmp/watch.out 2>/tmp/watch.err &
    watch=$!
    for _ in $(seq 600); do
        grep -q '^tk318ctl: watching for readers' /tmp/watch.err && return 0
        sleep 0.05
    done
    return 1
}
stop_watch() {
    kill -TERM "$watch"
    wait "$watch"
}
# Waits up to $2 s for $1 lines of watch; false if fewer came.
await_watch_lines() {
    deadline=$(($(date +%s) + $2))
    while [ "$(wc -l </tmp/watch.out)" -lt "$1" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
line_ms() { stamp_ms "$(echo "$1" | cut -c1-23)"; }
latest_node_ms() {
    latest=0
    for node in /dev/hidraw*; do
        at=$(node_ms "$node")
        [ "$at" -le "$latest" ] || latest=$at
    done
    echo "$latest"
}

set_all_rows() { # counts...
    for n in "$@"; do
        plug_readers "$n"
        if ! await_nodes "$n" 120; then
            fail "$n readers made $(node_count) nodes"
        else
            time_set_all 5
            acknowledged=$(grep -c ': acknowledged$' /tmp/set.out)
            [ "$status" -eq 0 ] && [ "$acknowledged" -eq "$n" ] ||
                fail "set --all on $n readers: exit $status, $acknowledged acknowledged"
            eval "set_all_ms_$n=$wall_ms"
            against="one reader" goal="none set" verdict=
            if [ "$n" -gt 1 ]; then
                times=$(ratio "$wall_ms" "${set_all_ms_1:-}")
                against="${times}x one reader's"
            fi
            # Over USB the goal is that opening the readers overlaps; on uhid, that a tray of
            # 64 costs little more than one.
            if { [ "$transport" = usb ] && [ "$n" -eq 4 ]; } ||
                { [ "$transport" = uhid ] && [ "$n" -eq 64 ]; }; then
                goal="at most 1.5x one reader's"
                verdict=$(judge "$(awk -v r="$times" 'BEGIN { print (r == "?" || r > 1.5) }')")
            fi
            row "set --all, $n $transport $(plural "$n" reader): wall time (median of 5)" \
                "$(seconds "$wall_ms")" \
                "$against" "$goal" "$verdict"
        fi
        unplug_readers
    done
}

watch_burst_rows() { # counts...
    for n in "$@"; do
        start_watch || fail "watch did not start: $(cat /tmp/watch.err)"
        from=$(now_ms)
        plug_readers "$n"
        if await_watch_lines "$n" 300; then
            acknowledged=$(grep -c '  acknowledged$' /tmp/watch.out)
            [ "$acknowledged" -eq "$n" ] || fail "watch acknowledged $acknowledged of $n readers"
            last_line_ms=0
            while read -r line; do
                at=$(line_ms "$line")
                [ "$at" -le "$last_line_ms" ] || last_line_ms=$at
            done </tmp/watch.out
            after_node_ms=$((last_line_ms - $(latest_node_ms)))
            goal="none set" verdict=
            if [ "$n" -eq 64 ]; then
                goal="at most 250 ms after the last node"
                verdict=$(judge $((after_node_ms > 250)))
            fi
            row "watch, a burst of $n: plugged to last acknowledged" \
                "$(seconds $((last_line_ms - from)))" \
                "last node appeared $(seconds "$after_node_ms") before it" "$goal" "$verdict"
        else
            fail "watch printed $(wc -l </tmp/watch.out) lines for $n readers"
        fi
        stop_watch
        unplug_readers
    done
}

# A silent reader plugged first, then 31 good ones: does any good line wait for the silent
# one's timeout?
watch_silent_row() {
    start_watch || fail "watch did not start: $(cat /tmp/watch.err)"
    from=$(now_ms)
    plug_readers 1 --silent
    await_nodes 1 60 || fail "the silent reader made no node"
    silent_node=$(ls /dev/hidraw*)
    plug_readers 31
    if await_watch_lines 32 300; then
        silent_line=$(grep -n "  $silent_node  " /tmp/watch.out | cut -d: -f1)
        good_after=$(awk -v silent="${silent_line:-0}" 'NR > silent' /tmp/watch.out | wc -l)
        last_good_ms=0
        while read -r line; do
            case "$line" in *"  $silent_node  "*) continue ;; esac
            at=$(line_ms "$line")
            [ "$at" -le "$last_good_ms" ] || last_good_ms=$at
        done </tmp/watch.out
        row "watch, a silent reader plugged first among 31 good: good lines after the silent one's" \
            "$good_after of 31" "the last good line $(seconds $((last_good_ms - from))) after the plug" \
            "none: every good line before the silent one's" "$(judge "$good_after")"
    else
        fail "watch printed $(wc -l </tmp/watch.out) lines for 32 readers"
    fi
    stop_watch
    unplug_readers
}

# hidraw has 64 minors: a 65th reader plugged beside 64 gets no node.
node_limit_row() {
    plug_readers 64
    await_nodes 64 120 || fail "64 readers made $(node_count) nodes"
    plug_readers 1
    # Once the kernel has the 65th HID device, its node would follow at once.
    for _ in $(seq 600); do
        [ "$(ls /sys/bus/hid/devices | wc -l)" -lt 65 ] || break
        sleep 0.05
    done
    sleep 1
    row "hidraw nodes with 65 readers plugged" "$(node_count)" "65 readers" \
        "none: the kernel's limit" ""
    unplug_readers
}

# The kernel's own part of opening USB readers: their nodes opened by the shell, one and then
# all 4 at once, the median of 3 each; with no tk318ctl in it, this is the floor of what
# set --all can overlap.
open_row() {
    plug_readers 4
    await_nodes 4 60 || fail "4 readers made $(node_count) nodes"
    : >/tmp/open-one.times
    : >/tmp/open-all.times
    for _ in 1 2 3; do
        from=$(now_ms)
        (exec 3</dev/hidraw0)
        echo $(($(now_ms) - from)) >>/tmp/open-one.times
        from=$(now_ms)
        openers=
        for node in /dev/hidraw*; do
            (exec 3<"$node") &
            openers="$openers $!"
        done
        for pid in $openers; do wait "$pid"; done
        echo $(($(now_ms) - from)) >>/tmp/open-all.times
    done
    one_ms=$(median /tmp/open-one.times)
    all_ms=$(median /tmp/open-all.times)
    row "4 usb readers' nodes opened at once, by the shell (median of 3)" "$(seconds "$all_ms")" \
        "$(ratio "$all_ms" "$one_ms")x one node's $(seconds "$one_ms")" "none set" ""
    unplug_readers
}

# 2 silent readers among 30 good: set --all against one timeout.
set_all_silent_row() {
    plug_readers 2 --silent
    plug_readers 30
    if await_nodes 32 120; then
        time_set_all 3
        acknowledged=$(grep -c ': acknowledged$' /tmp/set.out)
        [ "$status" -eq 4 ] && [ "$acknowledged" -eq 30 ] ||
            fail "set --all, 2 silent among 30: exit $status, $acknowledged acknowledged"
        row "set --all, 2 silent among 30 good: wall time (median of 3)" "$(seconds "$wall_ms")" \
            "--timeout $timeout_s s" "at most one timeout + 600 ms" \
            "$(judge $((wall_ms > timeout_s * 1000 + 600)))"
    else
        fail "32 readers made $(node_count) nodes"
    fi
    unplug_readers
}

echo "bench: Linux $(uname -r), $(grep -c ^processor /proc/cpuinfo) CPUs, $transport readers"
row "figure" "measured" "against" "goal" ""
echo "bench: |---|---|---|---|---|"
if [ "$transport" = usb ]; then
    set_all_rows 1 2 3 4
    open_row
else
    set_all_rows 1 16 64
    node_limit_row
    watch_burst_rows 1 16 64
    watch_silent_row
    set_all_silent_row
fi
exit $failed
