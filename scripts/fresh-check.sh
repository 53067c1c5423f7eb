#!/usr/bin/env bash
# Proves the README's commands on a machine that has nothing yet: makes a fresh Debian 13 or 12
# (minbase, with git and ca-certificates) root with debootstrap, clones this tree's committed
# state into it, and there, as root: starts scripts/run.sh under Xvfb until the window shows,
# runs scripts/test.sh, builds the package with scripts/package.sh and installs it with apt,
# then checks its manual pages and tab completion; with --remove it removes the package again.
# One line per step with its time; every step's output goes to a log of its own.
#
# usage: fresh-check.sh [--suite trixie|bookworm] [--remove] [DIR]
#   --suite  the Debian release of the root; default trixie, the current stable
#   DIR  where the root (DIR/root) and the logs (DIR/logs) go; default a new temporary folder,
#        whose root is deleted after a run that passed (the logs stay)
# Not part of CI: it takes a quarter of an hour and more. Run it for every change to the
# set-up. CMAKE_BUILD_PARALLEL_LEVEL and TK318_VM_ACCEL are passed on into the root.
set -euo pipefail

readonly WINDOW_TITLE="TK318 Config-CN"
readonly WINDOW_DEADLINE=600 # seconds from run.sh's start: it installs and builds first

usage() {
    echo "usage: $0 [--suite trixie|bookworm] [--remove] [DIR]" >&2
    exit 2
}
arguments=("$@")
suite=trixie
remove=false
work=
while [ $# -gt 0 ]; do
    case "$1" in
    --suite) [ $# -ge 2 ] || usage; suite=$2; shift ;;
    --suite=*) suite=${1#--suite=} ;;
    --remove) remove=true ;;
    -*) usage ;;
    *) [ -z "$work" ] || usage; work=$1 ;;
    esac
    shift
done
case "$suite" in
trixie) release="Debian 13" ;;
bookworm) release="Debian 12" ;;
*) usage ;;
esac
readonly SUITE=$suite RELEASE=$release
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "${arguments[@]}"

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
temporary=false
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/tk318-fresh-check.XXXXXX")
    temporary=true
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
root=$work/root
logs=$work/logs
[ ! -e "$root" ] || { echo "fresh-check: $root exists already; name a new DIR" >&2; exit 2; }
mkdir -p "$logs"

passed=false
# Every mount below the root, the deepest first; found afresh, so that a step that failed
# half-way leaves none behind.
mounts_below_root() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r
}
clean_up() {
    local mount
    for mount in $(mounts_below_root); do
        umount "$mount" 2>/dev/null || umount -l "$mount" || true
    done
    # --one-file-system: nothing of the machine's own /dev, /proc or /sys can go with it.
    if $temporary && $passed && [ -z "$(mounts_below_root)" ]; then
        rm -rf --one-file-system "$root"
    fi
    echo "fresh-check: logs in $logs"
}
trap clean_up EXIT

# The first URI of this machine's apt sources that serves the suite $1: a mirror it can reach.
host_mirror() {
    local sources=() file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ ! -f "$file" ] || sources+=("$file")
    done
    [ ${#sources[@]} -gt 0 ] || return 0
    awk -v suite="$1" '
        /^deb / { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { if ($(i + 1) == suite) { print $i; exit } break } }
        FNR == 1 { uri = "" }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite && uri != "") { print uri; exit } }
        /^$/ { uri = "" }' "${sources[@]}"
}

step_start=
step() { # step NAME: the start of a step, whose output goes to logs/NAME.log
    step_name=$1
    step_start=$EPOCHREALTIME
}
step_done() {
    LC_ALL=C awk -v name="$step_name" -v from="$step_start" -v to="$EPOCHREALTIME" 'BEGIN {
        s = to - from; printf "fresh-check: %-34s passed  %3d min %02d s\n", name, s / 60, s % 60 }'
}
step_failed() {
    echo "fresh-check: $step_name FAILED; see $logs/$step_name.log"
    exit 1
}
# run NAME COMMAND...: one step, its output in its log. Apart from this shell, so that the
# step stops at its first failing command.
run() {
    step "$1"
    shift
    (
        set -eE
        trap 'echo "fresh-check: failed: $BASH_COMMAND" >&2' ERR
        "$@"
    ) >"$logs/$step_name.log" 2>&1 &
    wait $! || step_failed
    step_done
}
# in_root COMMAND...: as root in the fresh root, with the environment of a fresh login.
in_root() {
    local passed_on=()
    local name
    for name in CMAKE_BUILD_PARALLEL_LEVEL TK318_VM_ACCEL; do
        [ -z "${!name:-}" ] || passed_on+=("$name=${!name}")
    done
    chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${passed_on[@]}" \
        bash -c "cd /root/tk318-config && $1"
}

# mirror_for SUITE: the mirror of this machine's sources that serves SUITE, or else the one
# that serves this machine's own release (a Debian mirror carries every release).
mirror_for() {
    local own
    own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    host_mirror "$1" | grep . || { [ -z "$own" ] || host_mirror "$own${1#"$SUITE"}"; }
}

make_root() {
    command -v debootstrap >/dev/null || "$repo/scripts/install-deps.sh" debootstrap
    local mirror security
    mirror=$(mirror_for "$SUITE")
    security=$(mirror_for "$SUITE-security")
    [ -n "$mirror" ] || { echo "no apt source of this machine serves $SUITE or its own release"; return 1; }
    echo "mirror: $mirror; security: ${security:-none}"
    debootstrap --variant=minbase --include=git,ca-certificates "$SUITE" "$root" "$mirror"
    {
        echo "deb $mirror $SUITE main"
        echo "deb $mirror $SUITE-updates main"
        [ -z "$security" ] || echo "deb $security $SUITE-security main"
    } >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
}

mount_system() {
    # The root a mount point of its own, so that a private mount namespace can be made inside.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    # The whole /dev, /dev/kvm included when the machine has it: the VM checks boot a kernel.
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
}

clone() {
    git clone --no-hardlinks "$repo" "$root/root/tk318-config"
    git -C "$root/root/tk318-config" log -1 --format='cloned %h %s'
}

# scripts/run.sh under Xvfb until its window is mapped; then the window is closed.
window_shows() {
    in_root "scripts/install-deps.sh xvfb xauth x11-utils &&
        xvfb-run -a -s '-screen 0 1024x768x24' bash -c '
            setsid scripts/run.sh & app=\$!
            for ((i = 0; i < $WINDOW_DEADLINE * 5; i++)); do
                if xwininfo -name \"$WINDOW_TITLE\" 2>/dev/null | grep -q IsViewable; then
                    echo \"window shown after \$((i / 5)) s of run.sh\"
                    kill -TERM -- -\$app
                    exit 0
                fi
                kill -0 \$app 2>/dev/null || { echo \"run.sh ended without a window\"; exit 1; }
                sleep 0.2
            done
            kill -TERM -- -\$app
            echo \"no window within $WINDOW_DEADLINE s\"
            exit 1'"
}

package_installs() {
    in_root 'scripts/package.sh &&
        apt install -y ./build/default/tk318-config_*_$(dpkg --print-architecture).deb &&
        dpkg -L tk318-config &&
        man -w tk318ctl && man -w tk318-config && man tk318ctl | grep -q -- --device &&
        bash -c "source /usr/share/bash-completion/bash_completion &&
            { _completion_loader tk318ctl; complete -p tk318ctl; } &&
            COMP_WORDS=(tk318ctl s) COMP_CWORD=1 COMP_LINE=\"tk318ctl s\" COMP_POINT=10 &&
            _tk318ctl && echo \"tk318ctl s<Tab>: \${COMPREPLY[*]}\" && [ \"\${COMPREPLY[*]}\" = set ]" &&
        tk318ctl --emulate set && { tk318ctl list; test $? -eq 3; }'
}

package_removes() {
    in_root 'apt remove -y tk318-config &&
        ! dpkg-query -W -f="\${db:Status-Status}" tk318-config | grep -qx installed &&
        ! command -v tk318ctl && ! ls /usr/lib/udev/rules.d/60-tk318.rules /lib/udev/rules.d/60-tk318.rules'
}

echo "fresh-check: $RELEASE ($SUITE) minbase root in $root"
run debootstrap make_root
run mount mount_system
run clone clone
run run.sh-window window_shows
run test.sh in_root scripts/test.sh
run package-install package_installs
if $remove; then
    run package-remove package_removes
fi
passed=true
echo "fresh-check: every step passed"
