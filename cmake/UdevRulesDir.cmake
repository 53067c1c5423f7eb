# TK318_UDEV_DIR: the udev directory below whose rules.d the reader's rule goes, as
# pkg-config names it (Debian 13: package systemd-dev; Debian 12: udev); /usr/lib/udev when
# udev.pc is absent.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfigDir.cmake)
tk318_pkg_config_dir(TK318_UDEV_DIR udev udevdir /usr/lib/udev
    "Debian 13: install systemd-dev; Debian 12: udev" "udev directory (rules.d below it)")
# Where this build installs the reader's rule: named in the permission hint and its tests.
set(TK318_UDEV_RULE_FILE "${TK318_UDEV_DIR}/rules.d/60-tk318.rules")
