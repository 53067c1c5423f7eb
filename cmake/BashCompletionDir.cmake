# TK318_BASH_COMPLETION_DIR: where bash-completion looks for tk318ctl's completion, as its
# pkg-config file names it (Debian: package bash-completion).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PkgConfigDir.cmake)
tk318_pkg_config_dir(TK318_BASH_COMPLETION_DIR bash-completion completionsdir
    "${CMAKE_INSTALL_FULL_DATADIR}/bash-completion/completions" "Debian: install bash-completion"
    "bash-completion's directory of completions")
