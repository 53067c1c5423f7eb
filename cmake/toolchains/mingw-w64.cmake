# 64-bit Windows, cross-compiled on Debian with mingw-w64's posix-thread compilers (std::thread
# needs them); the programs run here under wine. Qt's code generators are the build machine's
# own (qt6-base-dev and qt6-base-dev-tools), as for the ARM builds. The Windows libraries
# (Qt, hidapi, GoogleTest) are found in the prefixes listed in TK318_WINDOWS_PREFIXES, which
# scripts/windows-check.sh builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TK318_TARGET_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TK318_TARGET_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TK318_TARGET_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TK318_TARGET_TRIPLET}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Windows libraries only from mingw-w64's folder and the prefixes built for it; programs from
# the build machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TK318_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${TK318_TARGET_TRIPLET} ${TK318_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE TK318_BUILD_TRIPLET
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${TK318_BUILD_TRIPLET}/cmake)
# lupdate and lrelease run here: the host's LinguistTools package, which Windows' qtbase lacks.
set(Qt6LinguistTools_DIR ${QT_HOST_PATH_CMAKE_DIR}/Qt6LinguistTools)
