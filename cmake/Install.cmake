# What `cmake --install` puts in place, and the .deb that CPack makes of it.
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/cmake/BashCompletionDir.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/SystemdUnitDir.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/SysusersDir.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/Metainfo.cmake)

install(TARGETS tk318-config tk318ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads only its own directories, whatever the prefix.
install(FILES ${TK318_RES}/60-tk318.rules ${TK318_RES}/systemd/61-tk318ctl-watch.rules
        DESTINATION ${TK318_UDEV_DIR}/rules.d)
# The service, not enabled, and its settings, which it reads from /etc whatever the prefix. The
# unit runs tk318ctl where this install puts it: the prefix is known only then (--prefix,
# CPack's /usr).
set(TK318_UNIT_FILE ${PROJECT_BINARY_DIR}/install/tk318ctl-watch.service)
install(CODE "
    set(TK318_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    cmake_path(ABSOLUTE_PATH TK318_INSTALL_BINDIR BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\"
               NORMALIZE)
    configure_file(\"${TK318_RES}/systemd/tk318ctl-watch.service\" \"${TK318_UNIT_FILE}\" @ONLY)")
install(FILES ${TK318_UNIT_FILE} DESTINATION ${TK318_SYSTEMD_UNIT_DIR})
# The service's user, made by systemd-sysusers, which reads only its own directories.
install(FILES ${TK318_RES}/systemd/tk318.sysusers DESTINATION ${TK318_SYSUSERS_DIR}
        RENAME tk318.conf)
# The settings may hold the card key: root's alone; the service gets them as a credential. An
# edited file is the administrator's, kept as dpkg keeps a conffile: the defaults go in only
# where there is none (the .deb's staging tree has none, so the package still holds them).
install(CODE "
    set(TK318_CONFFILE \"\$ENV{DESTDIR}/etc/tk318/tk318ctl.conf\")
    if(EXISTS \"\${TK318_CONFFILE}\" OR IS_SYMLINK \"\${TK318_CONFFILE}\")
        message(STATUS \"Kept: \${TK318_CONFFILE}\")
    else()
        list(APPEND CMAKE_ABSOLUTE_DESTINATION_FILES /etc/tk318/tk318ctl.conf)
        file(INSTALL DESTINATION /etc/tk318 TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
             FILES \"${TK318_RES}/systemd/tk318ctl.conf\")
    endif()")
install(FILES ${TK318_RES}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tk318-config)
install(FILES ${TK318_RES}/${TK318_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TK318_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48)
    install(FILES ${TK318_RES}/tk318-config-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TK318_APP_ID}.png)
endforeach()
install(FILES ${TK318_RES}/tk318-config.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TK318_APP_ID}.svg)
install(FILES ${TK318_DOCS}/tk318-config.1.gz ${TK318_DOCS}/tk318ctl.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TK318_DOCS}/copyright ${TK318_DOCS}/changelog.gz ${TK318_DOCS}/SERVICE.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${TK318_RES}/tk318ctl.bash-completion DESTINATION ${TK318_BASH_COMPLETION_DIR}
        RENAME tk318ctl)

if(NOT PROJECT_IS_TOP_LEVEL)
    return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tk318-config)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility for the TK318 USB RFID reader")
# One line of the control file per line here, none over 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "\
Chooses what the TK318 USB HID RFID reader reports for a Mifare Ultralight
or Mifare 1k/4k card: the card number, forward or reverse, in hex or decimal
digits, and data pages or blocks read with key A or key B.
tk318-config does it in a window with Chinese labels and English tooltips;
tk318ctl does it from scripts, for one reader or every attached one, and
reads or sets the reader's baud rate.
A udev rule gives the user at the seat access to the reader without root.
tk318ctl-watch.service, not enabled on install, configures each reader
plugged into the machine with the settings of /etc/tk318/tk318ctl.conf.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # tk318-config_1.0.0.1_amd64.deb, _arm64.deb, ...
# CPack names the build machine's architecture; a cross build's package is the target's.
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TK318_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's labels are Chinese; without a CJK font they show as boxes. Qt's Wayland platform
# plugin is a package of its own; without it a Wayland-only session cannot show the window. Qt's
# own texts (a box's buttons, an edit's menu) follow the window's language through Qt's
# catalogues, which qt6-translations-l10n ships; without it they are English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-wayland, qt6-translations-l10n")
# postinst makes the service's system user with systemd-sysusers, which systemd brings, or a
# package of its own where systemd is not installed.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
# Rules reloaded and hidraw nodes re-triggered when the rule arrives and when it goes; the
# service's user made on install; its settings a conffile.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TK318_RES}/debian/postinst ${TK318_RES}/debian/prerm
    ${TK318_RES}/debian/postrm
    ${TK318_RES}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
