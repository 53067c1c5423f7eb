#!/usr/bin/env bash
# cmake --install into a fresh DESTDIR: every file in place with its mode, nothing else, nothing
# world-writable, the desktop entry and metainfo valid and pointing at what was installed, the
# service's user made by systemd-sysusers from what was installed, and the unit running the
# tk318ctl of the install's own prefix.
# Usage: check-install.sh BUILD_DIR UDEV_DIR BASH_COMPLETION_DIR SYSTEMD_UNIT_DIR SYSUSERS_DIR
set -euo pipefail
build=$1
udevdir=$2
completiondir=$3
unitdir=$4
sysusersdir=$5
id=io.github.tk318config.TK318Config
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# The installed tk318ctl; cross-compiled, through the build's emulator.
read -ra emulator <<<"${TK318_EMULATOR:-}"
ctl() { "${emulator[@]}" "$root/usr/bin/tk318ctl" "$@"; }

expected=$(sort <<END
755 usr/bin/tk318-config
755 usr/bin/tk318ctl
644 ${udevdir#/}/rules.d/60-tk318.rules
644 ${udevdir#/}/rules.d/61-tk318ctl-watch.rules
644 ${unitdir#/}/tk318ctl-watch.service
644 ${sysusersdir#/}/tk318.conf
600 etc/tk318/tk318ctl.conf
644 usr/share/lintian/overrides/tk318-config
644 usr/share/applications/$id.desktop
644 usr/share/metainfo/$id.metainfo.xml
644 usr/share/icons/hicolor/16x16/apps/$id.png
644 usr/share/icons/hicolor/32x32/apps/$id.png
644 usr/share/icons/hicolor/48x48/apps/$id.png
644 usr/share/icons/hicolor/scalable/apps/$id.svg
644 usr/share/man/man1/tk318-config.1.gz
644 usr/share/man/man1/tk318ctl.1.gz
644 usr/share/doc/tk318-config/copyright
644 usr/share/doc/tk318-config/changelog.gz
644 usr/share/doc/tk318-config/SERVICE.md.gz
644 ${completiondir#/}/tk318ctl
END
)
actual=$(cd "$root" && find . -type f -printf '%m %P\n' | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ from the expected ones:"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi
writable=$(find "$root" -mindepth 1 -perm -o+w)
[ -z "$writable" ] || { echo "world-writable: $writable"; exit 1; }

# The user and group that the unit runs as and the watch's rule names, as systemd-sysusers
# makes them in this root from its own directories.
systemd-sysusers --root="$root" >/dev/null
unit=$root$unitdir/tk318ctl-watch.service
for name in "user $(sed -n 's/^User=//p' "$unit")" "group $(sed -n 's/^Group=//p' "$unit")" \
    "group $(grep -o 'GROUP="[^"]*"' "$root$udevdir/rules.d/61-tk318ctl-watch.rules" | cut -d'"' -f2)"; do
    read -r kind who <<<"$name"
    file=passwd
    [ "$kind" = user ] || file=group
    grep -q "^$who:" "$root/etc/$file" 2>/dev/null || { echo "systemd-sysusers makes no $kind '$who'"; exit 1; }
done

# An install over an edited settings file keeps it, mode and all, as dpkg keeps a conffile.
conffile=$root/etc/tk318/tk318ctl.conf
echo "only-port = edited-by-the-administrator" >>"$conffile"
chmod 400 "$conffile"
edited=$(cat "$conffile")
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
[ "$(cat "$conffile")" = "$edited" ] && [ "$(stat -c %a "$conffile")" = 400 ] ||
    { echo "an install over an edited /etc/tk318/tk318ctl.conf replaced it"; exit 1; }

# The unit runs the tk318ctl that the same install put in place, whatever its prefix.
for prefix in /usr /usr/local /opt/tk318; do
    other=$root/by-prefix
    DESTDIR=$other cmake --install "$build" --prefix "$prefix" >/dev/null
    program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$other$unitdir/tk318ctl-watch.service")
    if [ "$program" != "$prefix/bin/tk318ctl" ] || [ ! -x "$other$program" ]; then
        echo "installed with --prefix $prefix, the unit runs '$program'"
        exit 1
    fi
    rm -rf "$other"
done

desktop=$root/usr/share/applications/$id.desktop
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || { echo "Exec=$exec_name is not an installed program"; exit 1; }
[ "$icon_name" = "$id" ] || { echo "Icon=$icon_name is not the installed icon $id"; exit 1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
    "$root/usr/share/metainfo/$id.metainfo.xml" || { echo "metainfo does not launch $id.desktop"; exit 1; }
ctl --emulate set >/dev/null || { echo "installed tk318ctl does not run"; exit 1; }

# The manual page tells of every option of the tool and of each of its commands.
source "$(dirname "$0")/ctl-help.sh"
command -v man >/dev/null || { echo "man not installed (man-db): the manual page not read"; exit 1; }
page=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/tk318ctl.1.gz" 2>/dev/null)
for command in "" $(ctl_commands ctl); do
    for option in $(ctl_options ctl "$command"); do
        grep -qF -- "$option" <<<"$page" || { echo "tk318ctl(1) does not tell of $command $option"; exit 1; }
    done
done

# It points to the administrator's guide, which is installed beside the changelog.
grep -qF "SERVICE.md.gz in the package's documentation folder (/usr/share/doc/tk318-config)" \
    <<<"$(tr -s ' \n' '  ' <<<"$page")" ||
    { echo "tk318ctl(1) does not point to SERVICE.md.gz"; exit 1; }
cmp -s <(gzip -dc "$root/usr/share/doc/tk318-config/SERVICE.md.gz") "$(dirname "$0")/../../docs/SERVICE.md" ||
    { echo "SERVICE.md.gz is not docs/SERVICE.md"; exit 1; }

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop"
else
    echo "desktop-file-validate not installed (desktop-file-utils): entry not validated"
fi
if command -v appstreamcli >/dev/null; then
    source "$(dirname "$0")/validate-metainfo.sh"
    validate_metainfo "$root/usr/share/metainfo/$id.metainfo.xml"
else
    echo "appstreamcli not installed (appstream): metainfo not validated"
fi
