# Cross-compiling on a Debian machine with multiarch: the target's libraries and .pc files lie
# in its triplet's folders of /usr (dpkg --add-architecture, then libfoo-dev:ARCH), the compiler
# is crossbuild-essential's, Qt's code generators and translation tools are the build machine's
# own (qt6-base-dev and qt6-base-dev-tools; qt6-tools-dev and qt6-l10n-tools), and the target's
# programs run under qemu-user.
# Set before including: TK318_TARGET_TRIPLET, the GNU triplet, and TK318_QEMU, qemu-user's name
# of the processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TK318_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TK318_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TK318_TARGET_TRIPLET})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${TK318_QEMU})

# Only the target's .pc files, and the architecture-independent ones (udev's and
# bash-completion's folders).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TK318_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH OUTPUT_VARIABLE TK318_BUILD_TRIPLET
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${TK318_BUILD_TRIPLET}/cmake)
