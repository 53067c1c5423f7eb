# Runs tk318ctl (or another of the programs) once:
#   cmake -DCTL=<binary> -DARGS=<;-list> -DEXIT=<code> -DMATCH=<regex> -P RunCtl.cmake
# Fails unless the exit code is EXIT and stdout+stderr match MATCH; a line may end as Windows'
# lines do.
# Cross-compiled, the program runs through the build's emulator, TK318_EMULATOR.
separate_arguments(EMULATOR UNIX_COMMAND "$ENV{TK318_EMULATOR}")
get_filename_component(PROGRAM ${CTL} NAME)
execute_process(COMMAND ${EMULATOR} ${CTL} ${ARGS} RESULT_VARIABLE nExit OUTPUT_VARIABLE strOut
                ERROR_VARIABLE strErr TIMEOUT 20)
string(REPLACE "\r\n" "\n" strOut "${strOut}")
string(REPLACE "\r\n" "\n" strErr "${strErr}")
if(NOT nExit STREQUAL EXIT)
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: exit ${nExit}, expected ${EXIT}\n${strOut}${strErr}")
endif()
if(NOT "${strOut}${strErr}" MATCHES "${MATCH}")
    message(FATAL_ERROR "${PROGRAM} ${ARGS}: output does not match '${MATCH}'\n${strOut}${strErr}")
endif()
