# TK318_METAINFO: the metainfo in the form this machine's AppStream reads without a remark.
# AppStream 1.0 calls <developer_name> deprecated and wants <developer>, which 0.16 (Debian 12)
# does not know; so below 1.0 the developer is given as <developer_name>. The package is built
# on the release it is for, whose AppStream reads it.
include_guard(GLOBAL)
find_program(TK318_APPSTREAMCLI appstreamcli)
set(TK318_METAINFO_SOURCE ${TK318_RES}/${TK318_APP_ID}.metainfo.xml)
set(TK318_METAINFO ${PROJECT_BINARY_DIR}/${TK318_APP_ID}.metainfo.xml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TK318_METAINFO_SOURCE})
file(READ ${TK318_METAINFO_SOURCE} TK318_METAINFO_TEXT)
if(TK318_APPSTREAMCLI)
    execute_process(COMMAND ${TK318_APPSTREAMCLI} --version OUTPUT_VARIABLE TK318_APPSTREAM_VERSION
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "[0-9]+\\.[0-9.]+" TK318_APPSTREAM_VERSION "${TK318_APPSTREAM_VERSION}")
    if(TK318_APPSTREAM_VERSION AND TK318_APPSTREAM_VERSION VERSION_LESS 1.0)
        string(REGEX REPLACE "<developer id=\"[^\"]*\">[ \n]*<name>([^<]*)</name>[ \n]*</developer>"
               "<developer_name>\\1</developer_name>" TK318_METAINFO_TEXT "${TK318_METAINFO_TEXT}")
    endif()
endif()
file(CONFIGURE OUTPUT ${TK318_METAINFO} CONTENT "${TK318_METAINFO_TEXT}" @ONLY)
