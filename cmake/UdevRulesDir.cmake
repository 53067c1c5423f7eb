# TK318_UDEV_DIR: the udev directory below whose rules.d the reader's rule goes, as
# pkg-config names it (Debian 13: package systemd-dev; Debian 12: udev); /usr/lib/udev when
# udev.pc is absent.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TK318_PKG_UDEVDIR udev udevdir)
if(TK318_PKG_UDEVDIR)
    set(TK318_UDEV_DIR "${TK318_PKG_UDEVDIR}" CACHE PATH "udev directory (rules.d below it)")
else()
    message(STATUS "udev.pc not found (Debian 13: install systemd-dev; Debian 12: udev);"
                   " the rule goes to /usr/lib/udev")
    set(TK318_UDEV_DIR "/usr/lib/udev" CACHE PATH "udev directory (rules.d below it)")
endif()
# Where this build installs the reader's rule: named in the permission hint and its tests.
set(TK318_UDEV_RULE_FILE "${TK318_UDEV_DIR}/rules.d/60-tk318.rules")
