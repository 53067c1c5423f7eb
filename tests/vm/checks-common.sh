# Sourced by the guest's check scripts: what each of them needs to judge a check and to plug in
# a virtual reader. Each sets failed=0 before it sources this.

verdict() { # name, condition (0 passes), what was seen
    if [ "$2" -eq 0 ]; then
        echo "PASS: $1"
    else
        echo "FAIL: $1: $3"
        failed=1
    fi
}

# Starts a virtual reader with the options after $1, its output appended to the file $1;
# reader is then its pid, added to readers, and node its new hidraw node, waited for up to 10 s.
start_reader() {
    reader_log=$1
    shift
    before=" $(echo /dev/hidraw*) "
    /bin/tk318-virtual-reader "$@" >>"$reader_log" 2>&1 &
    reader=$!
    readers="$readers $reader"
    node=
    for _ in $(seq 100); do
        for candidate in /dev/hidraw*; do
            case "$before" in *" $candidate "*) ;; *) [ -e "$candidate" ] && node=$candidate ;; esac
        done
        [ -z "$node" ] || return 0
        sleep 0.1
    done
    echo "FAIL: tk318-virtual-reader $* made no hidraw node"
    failed=1
}
