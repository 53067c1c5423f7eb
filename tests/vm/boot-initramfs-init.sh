#!/bin/busybox sh
# /init of the initramfs that run-boot-checks.sh boots: loads the modules listed in /modules,
# in that order, mounts the virtio disk and hands over to the systemd on it.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r module; do
    insmod "$module" || echo "tk318-boot: insmod $module failed"
done </modules
for _ in $(seq 100); do
    [ -b /dev/vda ] && break
    sleep 0.1
done
echo "tk318-boot: mounting /dev/vda"
if ! mount -t ext4 -o rw /dev/vda /newroot; then
    echo "tk318-boot: the root disk /dev/vda cannot be mounted"
    poweroff -f
fi
umount /proc /sys /dev
exec switch_root /newroot /sbin/init
