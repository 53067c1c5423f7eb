# TK318_SYSTEMD_UNIT_DIR: where the service's unit goes, as pkg-config names it (Debian:
# package systemd); /usr/lib/systemd/system when systemd.pc is absent.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TK318_PKG_SYSTEMD_UNIT_DIR systemd systemdsystemunitdir)
if(TK318_PKG_SYSTEMD_UNIT_DIR)
    set(TK318_SYSTEMD_UNIT_DIR "${TK318_PKG_SYSTEMD_UNIT_DIR}" CACHE PATH "systemd system units")
else()
    message(STATUS "systemd.pc not found (Debian: install systemd); the unit goes to /usr/lib/systemd/system")
    set(TK318_SYSTEMD_UNIT_DIR "/usr/lib/systemd/system" CACHE PATH "systemd system units")
endif()
