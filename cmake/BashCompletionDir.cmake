# TK318_BASH_COMPLETION_DIR: where bash-completion looks for tk318ctl's completion, as its
# pkg-config file names it (Debian: package bash-completion).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_get_variable(TK318_PKG_COMPLETIONSDIR bash-completion completionsdir)
if(TK318_PKG_COMPLETIONSDIR)
    set(TK318_BASH_COMPLETION_DIR "${TK318_PKG_COMPLETIONSDIR}"
        CACHE PATH "bash-completion's directory of completions")
else()
    message(STATUS "bash-completion.pc not found (Debian: install bash-completion); "
                   "the completion goes to ${CMAKE_INSTALL_FULL_DATADIR}/bash-completion/completions")
    set(TK318_BASH_COMPLETION_DIR "${CMAKE_INSTALL_FULL_DATADIR}/bash-completion/completions"
        CACHE PATH "bash-completion's directory of completions")
endif()
