#!/usr/bin/env bash
# private-apt.sh DIR [LINE...]: writes DIR/apt.conf, an apt configuration of
# its own (its lists, cache and status under DIR, no preferences), for
# apt-get to fetch with through APT_CONFIG=DIR/apt.conf while the system's
# apt state stays untouched. Each LINE is added to it as it is.
set -euo pipefail
apt=$(realpath -m "$1")
shift
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
: >"$apt/status"
{
    printf '%s\n' "$@"
    cat <<CONF
APT::Sandbox::User "root";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
Dir::Etc::Parts "$apt/parts";
Dir::Etc::PreferencesParts "$apt/parts";
Dir::Etc::Preferences "/dev/null";
CONF
} >"$apt/apt.conf"
