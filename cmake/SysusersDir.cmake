# TK318_SYSUSERS_DIR: where the declaration of the service's system user goes, as pkg-config
# names it (Debian: package systemd); /usr/lib/sysusers.d when systemd.pc is absent.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfigDir.cmake)
tk318_pkg_config_dir(TK318_SYSUSERS_DIR systemd sysusersdir /usr/lib/sysusers.d
    "Debian: install systemd" "systemd-sysusers' declarations")
