# shellcheck shell=bash
# Sourced: validate_metainfo FILE: AppStream's strict validation, which any error, warning or
# info fails (pedantic hints are not shown); a failure shows the validator's own lines.
validate_metainfo() {
    local output
    output=$(appstreamcli validate --no-net --strict "$1" 2>&1) && return 0
    echo "appstreamcli validate --strict $1:"
    echo "$output"
    return 1
}
