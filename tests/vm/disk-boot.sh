# shellcheck shell=bash
# Sourced by the host scripts that boot a Debian root from a virtio disk (run-boot-checks.sh,
# run-wine-checks.sh), after vm-host.sh: the root's modules, commands run in the root, and the
# initramfs that mounts the disk and hands over to the root's /sbin/init, and the boot of its
# disk image with the judging of the checks. The sourcing script sets root (the root's folder)
# and started (its start, $EPOCHREALTIME) beside what vm-host.sh asks for.

# What the initramfs loads to mount the root; crc32c is asked for by ext4 at mount.
readonly DISK_MODULES=(virtio_pci virtio_blk ext4 crc32c_generic)

# Sets modules_tree to a folder lib/modules/VERSION with the modules that mount the root and
# those of the reader, with what they need, decompressed, and their modules.dep; and
# kernel_release to VERSION. Made once per kernel, beside it in the cache.
make_modules_tree() {
    local unpacked="$work/kernel" deb source base file
    modules_tree="$kernel_dir/boot-modules"
    if [ -f "$modules_tree/ready" ]; then
        kernel_release=$(ls "$modules_tree/lib/modules")
        return 0
    fi
    rm -rf "$modules_tree" "$unpacked"
    for deb in "$kernel_dir"/debs/*.deb; do
        dpkg-deb -x "$deb" "$unpacked"
    done
    # lib/modules/VERSION, or usr/lib/modules/VERSION in the split packages
    source=$(dirname "$(find "$unpacked" -name modules.order | head -n 1)")
    kernel_release=$(basename "$source")
    base=${source%/lib/modules/*}
    depmod -b "$base" "$kernel_release"
    mkdir -p "$modules_tree/lib/modules/$kernel_release"
    cp "$source"/modules.{builtin,builtin.modinfo,order} "$modules_tree/lib/modules/$kernel_release/"
    modprobe -d "$base" -S "$kernel_release" \
        --show-depends -a "${DISK_MODULES[@]}" "${modules[@]}" |
        awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r file; do
        local target="$modules_tree/lib/modules/$kernel_release/${file#"$source"/}"
        target=${target%.xz} target=${target%.gz} target=${target%.zst}
        mkdir -p "$(dirname "$target")"
        case "$file" in
        *.ko) cat "$file" ;;
        *.ko.xz) busybox xz -dc "$file" ;;
        *.ko.gz) busybox gzip -dc "$file" ;;
        *.ko.zst) zstd -dc "$file" ;;
        esac >"$target"
    done
    depmod -b "$modules_tree" "$kernel_release"
    rm -rf "$unpacked"
    touch "$modules_tree/ready"
}

# Runs a command in the root, with /proc and /dev, in a mount namespace of its own.
in_root() {
    unshare --mount --fork sh -c 'mount -t proc proc "$0/proc" && mount --rbind /dev "$0/dev" &&
        exec chroot "$0" "$@"' "$root" "$@"
}

# busybox, the disk's modules in their order and an init that mounts the disk and hands over.
build_initramfs() {
    local initramfs="$work/initramfs" tree="lib/modules/$kernel_release"
    rm -rf "$initramfs"
    mkdir -p "$initramfs"/{bin,dev,proc,sys,newroot}
    if ldd /bin/busybox >/dev/null 2>&1; then
        say "/bin/busybox is not static: install busybox-static"
        return 1
    fi
    cp /bin/busybox "$initramfs/bin/"
    install -m 755 "$repo_root/tests/vm/boot-initramfs-init.sh" "$initramfs/init"
    mkdir -p "$initramfs/$tree"
    cp -a "$modules_tree/$tree/." "$initramfs/$tree/"
    modprobe -d "$modules_tree" -S "$kernel_release" --show-depends -a "${DISK_MODULES[@]}" |
        awk -v tree="$modules_tree" '$1 == "insmod" && !seen[$2]++ { print substr($2, length(tree) + 1) }' \
            >"$initramfs/modules"
    (cd "$initramfs" && find . -print | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) \
        >"$work/initramfs.cpio"
}

# Boots the root's disk image from the initramfs, with these kernel options after the console's,
# and judges its console: the check lines (PASS, FAIL, LIMIT) and the guest's own lines, which
# begin with "TAG: ", are printed; true when the guest finished with "TAG: checks exited with
# status 0", at least one PASS and no FAIL. A LIMIT line (a step that what the guest runs on
# does not carry) fails nothing. The image is removed after a pass.
run_disk_checks() { # tag, kernel options...
    local tag=$1 results passed failed limits
    shift
    boot_guest -initrd "$work/initramfs.cpio" \
        -drive "file=$work/root.img,format=raw,if=virtio" \
        -append "console=ttyS0 loglevel=4 panic=-1${*:+ $*}"
    results=$(tr -d '\r' <"$console" | grep -E "^(PASS|FAIL|LIMIT): |^$tag: " || true)
    echo "$results"
    say "the VM ($accel) took $vm_seconds s from start to result; $(seconds_since "$started") s in all"
    passed=$(grep -c '^PASS: ' <<<"$results" || true)
    failed=$(grep -c '^FAIL: ' <<<"$results" || true)
    limits=$(grep -c '^LIMIT: ' <<<"$results" || true)
    if [ "$completed" = yes ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ] &&
        grep -q "^$tag: checks exited with status 0\$" <<<"$results"; then
        say "all $passed checks passed$([ "$limits" -eq 0 ] || echo "; $limits steps at their limits")"
        rm -f "$work/root.img"
        return 0
    fi
    say "the $guest checks failed; the end of its console ($console):"
    tr -d '\r' <"$console" | tail -n 120
    return 1
}
