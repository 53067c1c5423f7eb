# The manual pages, the changelog and the copyright file, made in the build tree and
# compressed as Debian keeps them (gzip -9n: no name, no time stamp).
find_program(TK318_HELP2MAN help2man REQUIRED)
find_program(TK318_GZIP gzip REQUIRED)

# The latest release in NEWS.md dates the manual pages, so that a rebuild makes the same
# files; it must be the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md TK318_LATEST_RELEASE REGEX "^## " LIMIT_COUNT 1)
if(NOT TK318_LATEST_RELEASE MATCHES "^## ([0-9.]+) \\(([0-9-]+)\\)$")
    message(FATAL_ERROR "NEWS.md: no \"## VERSION (YYYY-MM-DD)\" heading")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "NEWS.md's latest release is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(TK318_RELEASE_DATE ${CMAKE_MATCH_2})
execute_process(COMMAND date -u -d ${TK318_RELEASE_DATE} +%s OUTPUT_VARIABLE TK318_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d ${TK318_RELEASE_DATE} "+%B %Y" OUTPUT_VARIABLE TK318_MAN_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(TK318_DOCS ${PROJECT_BINARY_DIR}/docs)
set(TK318_MAINTAINER "tk318-config developers <tk318-config@users.noreply.github.com>")

# Debian's copyright file carries the licence text of LICENSE, indented as the format wants.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TK318_LICENCE_TEXT)
string(REGEX REPLACE "^MIT License\n\n" "" TK318_LICENCE_TEXT "${TK318_LICENCE_TEXT}")
string(STRIP "${TK318_LICENCE_TEXT}" TK318_LICENCE_TEXT)
string(REPLACE "\n\n" "\n.\n" TK318_LICENCE_TEXT "${TK318_LICENCE_TEXT}")
string(REPLACE "\n" "\n " TK318_LICENCE_TEXT " ${TK318_LICENCE_TEXT}")
configure_file(${TK318_RES}/debian/copyright.in ${TK318_DOCS}/copyright @ONLY)

configure_file(${TK318_RES}/man/tk318-config.1.in ${TK318_DOCS}/tk318-config.1 @ONLY)
add_custom_command(
    OUTPUT ${TK318_DOCS}/tk318-config.1.gz
    COMMAND ${TK318_GZIP} -9nkf ${TK318_DOCS}/tk318-config.1
    DEPENDS ${TK318_DOCS}/tk318-config.1
    COMMENT "Compressing tk318-config.1"
    VERBATIM)

# tk318ctl's page is its --help, and every command's, so that it says what the program takes.
add_custom_command(
    OUTPUT ${TK318_DOCS}/tk318ctl.1.gz
    COMMAND ${CMAKE_COMMAND} -E env TK318CTL=$<TARGET_FILE:tk318ctl>
            "TK318_EMULATOR=${TK318_EMULATOR}"
            SOURCE_DATE_EPOCH=${TK318_RELEASE_EPOCH}
            ${TK318_HELP2MAN} --no-info
            "--version-string=tk318ctl ${PROJECT_VERSION}"
            "--name=configure TK318 USB RFID readers from scripts"
            --include=${TK318_RES}/man/tk318ctl.h2m --output=${TK318_DOCS}/tk318ctl.1
            ${TK318_RES}/man/tk318ctl-full-help.sh
    COMMAND ${TK318_GZIP} -9nf ${TK318_DOCS}/tk318ctl.1
    DEPENDS tk318ctl ${TK318_RES}/man/tk318ctl.h2m ${TK318_RES}/man/tk318ctl-full-help.sh
    COMMENT "Making the manual page of tk318ctl from its help"
    VERBATIM)

add_custom_command(
    OUTPUT ${TK318_DOCS}/changelog.gz
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/news-to-changelog.sh ${PROJECT_SOURCE_DIR}/NEWS.md
            ${PROJECT_NAME} ${TK318_MAINTAINER} ${TK318_DOCS}/changelog
    COMMAND ${TK318_GZIP} -9nf ${TK318_DOCS}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/cmake/news-to-changelog.sh
    COMMENT "Making the changelog from NEWS.md"
    VERBATIM)

# The administrator's guide, which tk318ctl(1) points to, compressed as Debian's documents are.
add_custom_command(
    OUTPUT ${TK318_DOCS}/SERVICE.md.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/SERVICE.md ${TK318_DOCS}/SERVICE.md
    COMMAND ${TK318_GZIP} -9nf ${TK318_DOCS}/SERVICE.md
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/SERVICE.md
    COMMENT "Compressing SERVICE.md"
    VERBATIM)

add_custom_target(tk318_docs ALL DEPENDS ${TK318_DOCS}/tk318-config.1.gz
                                         ${TK318_DOCS}/tk318ctl.1.gz ${TK318_DOCS}/changelog.gz
                                         ${TK318_DOCS}/SERVICE.md.gz)
