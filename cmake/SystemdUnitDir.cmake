# TK318_SYSTEMD_UNIT_DIR: where the service's unit goes, as pkg-config names it (Debian:
# package systemd); /usr/lib/systemd/system when systemd.pc is absent.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfigDir.cmake)
tk318_pkg_config_dir(TK318_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir /usr/lib/systemd/system
    "Debian: install systemd" "systemd system units")
