# shellcheck shell=bash
# Sourced: sets namespace, the command that runs the rest of its arguments in a private mount
# namespace. Root makes the namespace itself; anyone else as root of a user namespace of their
# own. A chroot whose root is no mount point, or a container that allows no namespaces, has
# none: the test is skipped there (exit 77), but not under CI, which must run it.
namespace=(unshare --mount)
[ "$(id -u)" -eq 0 ] || namespace+=(--map-root-user)
if ! refusal=$("${namespace[@]}" true 2>&1); then
    echo "no private mount namespace here (${namespace[*]}): $refusal"
    [ "${CI:-}" = true ] && exit 1
    echo "skipped"
    exit 77
fi
