#!/bin/busybox sh
# tk318ctl watch across a few hundred plug/unplug cycles of one virtual reader through uhid:
# its memory (VmRSS), open descriptors and threads, sampled after a warm-up and at the end,
# each time with no reader's node open, must not grow beyond a small bound. One PASS or FAIL
# line, as tk318_vm_checks prints them. Exits 1 when it failed.
ctl=/bin/tk318ctl
failed=0
readers=

. /bin/checks-common.sh

readonly WARM_UP_CYCLES=20
readonly CYCLES=300
readonly REPLUG_SECONDS=0.05
# Measured over 300 cycles of the plain build: VmRSS the same at both samples, to the KiB, in
# every run; 2 KiB leaked a cycle grew it by 900 KiB. The bound leaves room for the allocator
# keeping a few more pages; a leak of a reader's handle, its buffers or strings costs 300
# times its size.
readonly RSS_GROWTH_KIB=64

# A reader that unplugs and plugs in again every REPLUG_SECONDS until $1 plug-ins were logged.
run_cycles() {
    log=/tmp/tk318-virtual-reader-soak.log
    : >"$log"
    start_reader "$log" --serial TK318-SOAK --replug-after "$REPLUG_SECONDS"
    while [ "$(grep -c '^plugged in' "$log")" -lt "$1" ]; do
        kill -0 "$reader" 2>/dev/null || break
        sleep 0.2
    done
    kill -TERM "$reader"
    wait "$reader"
    plugged=$(grep -c '^plugged in' "$log")
}

# watch's resident memory in KiB, descriptors and threads, once it holds no reader's node
# open and, given a count of descriptors and one of threads, has come down to them: an
# arrival in progress, and a thread that has closed its node and is ending, settle within 10 s;
# what leaked never does.
sample() { # [descriptors threads]
    for _ in $(seq 200); do
        fds=$(ls "/proc/$watch/fd" | wc -l)
        threads=$(awk '$1 == "Threads:" { print $2 }' "/proc/$watch/status")
        if ! ls -l "/proc/$watch/fd" | grep -q ' -> /dev/hidraw' &&
            { [ $# -eq 0 ] || { [ "$fds" -le "$1" ] && [ "$threads" -le "$2" ]; }; }; then
            break
        fi
        sleep 0.05
    done
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$watch/status")
}

started=$(date +%s)
"$ctl" watch --card-number --timeout 1 >/tmp/soak-watch.out 2>/tmp/soak-watch.err &
watch=$!
for _ in $(seq 200); do
    grep -q '^tk318ctl: watching for readers' /tmp/soak-watch.err && break
    sleep 0.05
done

run_cycles "$WARM_UP_CYCLES"
# A sanitizer's allocator and shadow memory grow with the work done, whatever the program
# frees (measured: several MiB over the cycles, ASan and TSan alike): there memory is left to
# the leak check that ends an ASan build, and the plain build's soak judges it.
sanitizer=$(grep -oE 'lib[at]san\.so' "/proc/$watch/maps" | head -n 1)
sample
rss_start=$rss threads_start=$threads fds_start=$fds
lines_start=$(wc -l </tmp/soak-watch.out)
run_cycles "$CYCLES"
sample "$fds_start" "$threads_start"
lines=$(($(wc -l </tmp/soak-watch.out) - lines_start))
acknowledged=$(tail -n "$lines" /tmp/soak-watch.out | grep -c '  acknowledged$')
kill -TERM "$watch"
wait "$watch"
status=$?

seen="$plugged plug-ins, $lines lines ($acknowledged acknowledged), exit $status, $(($(date +%s) - started)) s;"
seen="$seen VmRSS $rss_start -> $rss KiB${sanitizer:+ (not judged: $sanitizer)},"
seen="$seen descriptors $fds_start -> $fds, threads $threads_start -> $threads"
rss_grown=0
[ -n "$sanitizer" ] || rss_grown=$((rss - rss_start > RSS_GROWTH_KIB))
echo "tk318-vm: soak: $seen"
[ "$status" -eq 0 ] || sed 's/^/tk318-vm: soak: watch: /' /tmp/soak-watch.err | tail -n 80
# Watch must have had readers to tell: a line for each it heard of. How many it acknowledged
# before the reader went again depends on how busy the machine is (none, under ASan on TCG
# beside other work), so that count is shown, not judged.
verdict "tk318ctl watch keeps its memory, descriptors and threads over $CYCLES plug/unplug cycles" \
    $(((plugged < CYCLES) + (lines == 0) + (status != 0) + rss_grown +
        (fds > fds_start) + (threads > threads_start))) "$seen"
exit $failed
