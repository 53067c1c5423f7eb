#!/bin/busybox sh
# tk318ctl watch across a few hundred plug/unplug cycles of one virtual reader, on either
# transport: its memory (VmRSS), open descriptors and threads, sampled after a warm-up and at
# the end, each time with no reader's node open, must not grow beyond a small bound. One PASS
# or FAIL line, as tk318_vm_checks prints them. Exits 1 when it failed.
# READER_OPTIONS: the transport's options of tk318-virtual-reader (--usb), if any.
ctl=/bin/tk318ctl
failed=0
readers=

. /bin/checks-common.sh

readonly WARM_UP_CYCLES=20
readonly CYCLES=300
readonly REPLUG_SECONDS=0.05
# Measured over 300 cycles: VmRSS moves by at most 8 KiB between the two samples, in either
# direction, as the allocator keeps or returns pages; a leak of a reader's handle, its report
# buffers or its strings would cost at least 300 times its size.
readonly RSS_GROWTH_KIB=64

# A reader that unplugs and plugs in again every REPLUG_SECONDS until $1 plug-ins were logged.
run_cycles() {
    log=/tmp/tk318-virtual-reader-soak.log
    : >"$log"
    start_reader "$log" $READER_OPTIONS --serial TK318-SOAK --replug-after "$REPLUG_SECONDS"
    while [ "$(grep -c '^plugged in' "$log")" -lt "$1" ]; do
        kill -0 "$reader" 2>/dev/null || break
        sleep 0.2
    done
    kill -TERM "$reader"
    wait "$reader"
    plugged=$(grep -c '^plugged in' "$log")
}

# watch's resident memory in KiB, descriptors and threads, once it holds no reader's node
# open (waited for up to 10 s: an arrival in progress finishes within its timeout).
sample() {
    for _ in $(seq 200); do
        ls -l "/proc/$watch/fd" 2>/dev/null | grep -q ' -> /dev/hidraw' || break
        sleep 0.05
    done
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$watch/status")
    threads=$(awk '$1 == "Threads:" { print $2 }' "/proc/$watch/status")
    fds=$(ls "/proc/$watch/fd" | wc -l)
}

"$ctl" watch --card-number --timeout 1 >/tmp/soak-watch.out 2>/tmp/soak-watch.err &
watch=$!
for _ in $(seq 200); do
    grep -q '^tk318ctl: watching for readers' /tmp/soak-watch.err && break
    sleep 0.05
done

run_cycles "$WARM_UP_CYCLES"
sample
rss_start=$rss threads_start=$threads fds_start=$fds
lines_start=$(wc -l </tmp/soak-watch.out)
run_cycles "$CYCLES"
sample
lines=$(($(wc -l </tmp/soak-watch.out) - lines_start))
acknowledged=$(tail -n "$lines" /tmp/soak-watch.out | grep -c '  acknowledged$')
kill -TERM "$watch"
wait "$watch"
status=$?

seen="$plugged plug-ins, $lines lines ($acknowledged acknowledged), exit $status;"
seen="$seen VmRSS $rss_start -> $rss KiB, descriptors $fds_start -> $fds, threads $threads_start -> $threads"
echo "tk318-vm: soak: $seen"
verdict "tk318ctl watch keeps its memory, descriptors and threads over $CYCLES plug/unplug cycles" \
    $(((plugged < CYCLES) + (acknowledged == 0) + (status != 0) + (rss - rss_start > RSS_GROWTH_KIB) +
        (fds != fds_start) + (threads != threads_start))) "$seen"
exit $failed
