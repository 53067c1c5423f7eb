# tk318_pkg_config_dir(VAR MODULE VARIABLE FALLBACK PACKAGES DOC): sets the cache path VAR to
# the folder that MODULE.pc names in VARIABLE, where the system's own files of that kind are;
# to FALLBACK, with a note of the Debian PACKAGES that bring MODULE.pc, when it is absent.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)

function(tk318_pkg_config_dir var module variable fallback packages doc)
    pkg_get_variable(dir_from_pkg_config ${module} ${variable})
    if(dir_from_pkg_config)
        set(${var} "${dir_from_pkg_config}" CACHE PATH "${doc}")
    else()
        message(STATUS "${module}.pc not found (${packages}); ${doc}: ${fallback}")
        set(${var} "${fallback}" CACHE PATH "${doc}")
    endif()
endfunction()
