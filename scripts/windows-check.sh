#!/usr/bin/env bash
# Builds and tests this tree for 64-bit Windows on a Debian machine, as root: Qt's qtbase
# cross-built with mingw-w64 from Debian's own source package, GoogleTest from Debian's sources,
# then the windows preset into build/windows with warnings as errors, its tests under wine on an
# Xvfb display of its own (the protocol and unit tests, the dialog tests on the emulated
# reader, the window of tk318-config --emulate worked as a user would), and the two packages,
# each tried under wine:
#   build/windows/tk318-config-VERSION-windows-x86_64.zip  the program with every DLL and Qt
#                                                          plugin it needs
#   build/windows/tk318-config-VERSION-setup.exe           NSIS: Program Files, Start menu,
#                                                          uninstaller
# The Linux checks are scripts/test.sh's; nothing of Linux is built here.
#
# usage: windows-check.sh [--without-qt]
#   --without-qt  only what needs no Qt, into build/windows-without-qt: the protocol, the device
#                 seam and Windows' HID I/O, with their tests under wine; no Qt is built, and no
#                 package is made
# Qt and GoogleTest are built once and kept in ${XDG_CACHE_HOME:-~/.cache}/tk318-config/,
# each in a folder named after what it was built from: the source's version, the compiler's
# version and the configure line. Qt's build takes at most 6 jobs
# (TK318_WINDOWS_QT_JOBS lowers it); CMAKE_BUILD_PARALLEL_LEVEL is the project's.
set -euo pipefail

[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
with_qt=true
case ${1-} in
'') ;;
--without-qt) with_qt=false ;;
*) echo "usage: $0 [--without-qt]" >&2; exit 2 ;;
esac
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly TRIPLET=x86_64-w64-mingw32
started=$(date +%s)
say() { echo "windows-check: $*"; }

# What the builds, the tests and the packages need, the host's Qt among them: its code
# generators build Windows' Qt and the project alike, so Windows' Qt is built from the same
# version of the source.
# The window's catalogue is made by the host's lupdate and lrelease, through its LinguistTools.
packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    cmake ninja-build dpkg-dev googletest wine wine64 xvfb xauth libcli11-dev
)
! $with_qt || packages+=(
    qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools fonts-dejavu-core
    fonts-wqy-microhei nsis zip unzip
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tk318-config
mkdir -p "$cache"
compiler=$($TRIPLET-g++-posix --version | head -n 1)
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
[ -z "${TK318_WINDOWS_QT_JOBS:-}" ] || [ "$TK318_WINDOWS_QT_JOBS" -ge "$jobs" ] ||
    jobs=$TK318_WINDOWS_QT_JOBS

# Debian's source packages, through an apt of our own that knows the deb-src lines of the
# machine's release; the machine's own sources are left as they are.
fetch_source() { # package version folder
    local apt=$cache/apt codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
    cat >"$apt/sources.list" <<END
deb-src http://deb.debian.org/debian $codename main
deb-src http://deb.debian.org/debian $codename-updates main
deb-src http://deb.debian.org/debian-security $codename-security main
END
    cat >"$apt/apt.conf" <<END
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
END
    export APT_CONFIG=$apt/apt.conf
    apt-cache showsrc --only-source "$1" 2>/dev/null | grep -qx "Version: $2" ||
        apt-get update -q >/dev/null
    mkdir -p "$3"
    (cd "$3" && apt-get source -q --only-source "$1=$2" >/dev/null)
    unset APT_CONFIG
}

# A folder named by its key: built into a partial one, renamed when whole; older builds of the
# same thing are of no more use.
keep_build() { # name key
    find "$cache" -maxdepth 1 -name "$1-*" ! -name "$1-$2" -exec rm -rf --one-file-system {} +
}

# qtbase: Core, Gui, Widgets and Test, with the windows and offscreen platforms. Debian's +dfsg
# tarball has no wintab, so no tablet events; pkg-config off keeps the host's .pc files out.
qt_version=$(dpkg-query -W -f '${source:Version}' qt6-base-dev)
qt_configure=(
    -G Ninja -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_pkg_config=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF
    -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
)
qt_key=$(printf '%s\n' "$qt_version" "$compiler" "${qt_configure[@]}" | sha256sum | cut -c1-12)
qt=$cache/qt-mingw-$qt_key
build_qt() {
    local work=$cache/.qt-mingw-work
    rm -rf --one-file-system "$work" "$qt.part"
    say "building Qt $qt_version for $TRIPLET into $qt ($jobs jobs)"
    fetch_source qt6-base "$qt_version" "$work/src"
    cmake -S "$work"/src/qt6-base-*/ -B "$work/build" "${qt_configure[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$qt.part" >"$work/configure.log" ||
        { tail -n 50 "$work/configure.log"; return 1; }
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" ||
        { grep -m 20 -B 5 -A 5 'error' "$work/build.log"; return 1; }
    cmake --install "$work/build" >/dev/null
    mv "$qt.part" "$qt"
    rm -rf --one-file-system "$work"
    keep_build qt-mingw "$qt_key"
}
! $with_qt || [ -d "$qt" ] || build_qt

# GoogleTest from Debian's googletest sources.
gtest_version=$(dpkg-query -W -f '${Version}' googletest)
gtest_configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=OFF)
gtest_key=$(printf '%s\n' "$gtest_version" "$compiler" "${gtest_configure[@]}" |
    sha256sum | cut -c1-12)
gtest=$cache/gtest-mingw-$gtest_key
build_gtest() {
    local work=$cache/.gtest-mingw-work
    rm -rf --one-file-system "$work" "$gtest.part"
    say "building GoogleTest $gtest_version for $TRIPLET into $gtest"
    cmake -S /usr/src/googletest -B "$work" "${gtest_configure[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$gtest.part" >"$work.log"
    cmake --build "$work" -j "$jobs" >>"$work.log"
    cmake --install "$work" >/dev/null
    mv "$gtest.part" "$gtest"
    rm -rf --one-file-system "$work" "$work.log"
    keep_build gtest-mingw "$gtest_key"
}
[ -d "$gtest" ] || build_gtest
say "$($with_qt && echo "Qt and ")GoogleTest ready after $(($(date +%s) - started)) s"

# tk318ctl's command line, CLI11, is headers alone: Debian's, in a prefix of their own, made
# anew each run, as the toolchain finds Windows' packages only in the prefixes it is given.
cli11=$repo/build/windows-cli11
rm -rf "$cli11"
mkdir -p "$cli11/include" "$cli11/share/cmake"
cp -r /usr/include/CLI "$cli11/include/"
cp -r /usr/share/cmake/CLI11 "$cli11/share/cmake/"

# wine, for the tests that the build lists and runs and for the packages' checks: a prefix of its
# own, made anew each run, on an X display of its own (wine draws every window there). wine hands
# no QT_* variable to a Windows program, but WINEQT_* reach it as QT_*. The DLLs are found on
# WINEPATH: Qt's, and mingw-w64's runtime; Qt finds its plugins beside its own DLLs.
runtime=$(dirname "$($TRIPLET-g++-posix -print-file-name=libstdc++-6.dll)")
dll_dirs=("$qt/bin" "$runtime" "/usr/$TRIPLET/lib")
export WINEPREFIX=$cache/.wine-$$ WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPATH=$(printf 'Z:%s;' "${dll_dirs[@]}")
export WINEPATH TK318_WINDOWS_PREFIXES="$qt;$gtest;$cli11"

# The package's DLLs: every one that the programs and plugins in the folder import, found in
# dll_dirs, and so on for what those import; what none of them holds must be Windows' own.
copy_imports() { # folder
    local queue=("$1"/*.exe "$1"/*/*.dll) file name dir found
    local system32=$WINEPREFIX/drive_c/windows/system32
    while [ ${#queue[@]} -gt 0 ]; do
        file=${queue[0]}
        queue=("${queue[@]:1}")
        while read -r name; do
            [ -e "$1/$name" ] && continue
            found=
            for dir in "${dll_dirs[@]}"; do
                [ -f "$dir/$name" ] && found=$dir/$name && break
            done
            if [ -n "$found" ]; then
                cp "$found" "$1/"
                queue+=("$1/$name")
            elif [[ ! $name =~ ^(api|ext)-ms- ]] && # Windows' API sets
                [ -z "$(find "$system32" -maxdepth 1 -iname "$name" -print -quit)" ]; then
                say "$(basename "$file") needs $name, which is neither built nor Windows' own"
                return 1
            fi
        done < <($TRIPLET-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
    done
}

# The zip and the installer, each tried under wine as a user would: unpacked and started, and
# installed, started, and uninstalled without a file left.
make_packages() {
    local build=$repo/build/windows version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    local stage=$build/package/tk318-config-$version
    local zip=$build/tk318-config-$version-windows-x86_64.zip
    local setup=$build/tk318-config-$version-setup.exe
    rm -rf "$build/package" "$zip" "$setup"
    mkdir -p "$stage/platforms" "$stage/styles"
    cp "$build/app/tk318-config.exe" "$build/cli/tk318ctl.exe" "$stage/"
    cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
    cp "$repo/LICENSE" "$stage/LICENSE.txt"
    copy_imports "$stage"
    (cd "$build/package" && zip -q -r "$zip" "tk318-config-$version")
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
        "$repo/res/windows/tk318-config.nsi"

    # Nothing but the folder: no WINEPATH, and Qt's plugins only from beside the program.
    local unpacked=$build/package/unpacked
    mkdir -p "$unpacked"
    unzip -q "$zip" -d "$unpacked"
    check_program "$unpacked/tk318-config-$version/tk318-config.exe" "$version"
    check_ctl "$unpacked/tk318-config-$version/tk318ctl.exe" "$version"
    say "the zip's programs run on their own"

    local programs=$WINEPREFIX/drive_c/Program\ Files/TK318\ Config
    local menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
    WINEPATH= wine "$setup" /S
    [ -f "$menu/TK318 Config-CN.lnk" ] || { say "no Start-menu entry"; return 1; }
    check_program "$programs/tk318-config.exe" "$version"
    check_ctl "$programs/tk318ctl.exe" "$version"
    # The uninstaller runs from a copy of itself in the temporary folder, and returns at once.
    WINEPATH= wine "$programs/uninstall.exe" /S
    for _ in $(seq 300); do
        [ -e "$programs" ] || break
        sleep 0.1
    done
    if [ -e "$programs" ] || [ -e "$menu/TK318 Config-CN.lnk" ]; then
        say "the uninstaller left files behind"
        return 1
    fi
    say "the installer installs to Program Files with a Start-menu entry, and uninstalls cleanly"
}

# The program answers --version, and opens its window and keeps it open until it is closed.
check_program() { # exe version
    local out
    out=$(cd "$(dirname "$1")" && WINEPATH= wine "$1" --version | tr -d '\r')
    [ "$out" = "tk318-config $2" ] || { say "$1 --version gave: $out"; return 1; }
    (cd "$(dirname "$1")" && WINEPATH= exec wine "$1") &
    local pid=$!
    sleep 5
    kill -0 "$pid" 2>/dev/null || { say "$1 did not keep its window open"; return 1; }
    wineserver -k
    wait "$pid" || true
}

# tk318ctl answers --version, and sets the emulated reader; in a console its lines end as
# Windows' lines do.
check_ctl() { # exe version
    local out
    out=$(cd "$(dirname "$1")" && WINEPATH= wine "$1" --version)
    [ "$out" = "tk318ctl $2"$'\r' ] || { say "$1 --version gave: $out"; return 1; }
    out=$(cd "$(dirname "$1")" && WINEPATH= wine "$1" --emulate=2 set --all 2>&1)
    [ "$out" = $'emulated:0: acknowledged\r\nemulated:1: acknowledged\r' ] ||
        { say "$1 --emulate=2 set --all gave: $out"; return 1; }
}

# An X display of its own, the first free one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
clean_up() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf --one-file-system "$WINEPREFIX" "$display_file"
}
trap clean_up EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$display_file")

cd "$repo"
# One wineserver for the whole run: each test would otherwise start it, and wine's services
# with it, anew.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
# The project, warnings as errors; its tests through wine (the build lists them through it).
preset=windows
$with_qt || preset=windows-without-qt
CI=true cmake --preset $preset >/dev/null
cmake --build --preset $preset </dev/null
say "built after $(($(date +%s) - started)) s"
# Each test's standard input is none: wine waits seconds on an inherited terminal or pipe.
# Offscreen, Qt draws with the fonts of QT_QPA_FONTDIR alone (without any, the dialog measured
# its units in no font and outgrew the screen): Debian's own pair, DejaVu Sans with WenQuanYi
# Micro Hei for the Chinese, as the Linux tests draw with.
fonts=$WINEPREFIX/qt-fonts
mkdir -p "$fonts"
ln -s /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf \
    /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$fonts/"
WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="Z:$fonts" ctest --preset $preset -j4 </dev/null
say "tests passed under wine after $(($(date +%s) - started)) s"
! $with_qt || make_packages
say "passed in $(($(date +%s) - started)) s"
