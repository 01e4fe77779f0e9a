# Sourced by the wrappers that run a Windows program in a Wine prefix of
# its own: the suite's prefix, hard-linked (Wine replaces a registry file
# rather than writing into it) with registry files of its own, so it is
# made in a moment and the suite's prefix and the other tests are
# untouched. Sets and exports SKARVANE_WINEPREFIX; the prefix goes with
# the wrapper (own_prefix_cleanup, which a wrapper's own trap must call).
own_prefix_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
own_prefix_base=${SKARVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvane/wineprefix}
"$own_prefix_root/scripts/wine-run" cmd /c exit 0 || exit 1 # the suite's prefix, made once

own_prefix=$(mktemp -d)
own_prefix_cleanup() { WINEPREFIX="$own_prefix" wineserver -k 2>/dev/null; rm -rf "$own_prefix"; }
trap own_prefix_cleanup EXIT
cp -al "$own_prefix_base/." "$own_prefix/" || exit 1
for registry in system.reg user.reg userdef.reg; do
    [[ -f "$own_prefix_base/$registry" ]] &&
        cp --remove-destination "$own_prefix_base/$registry" "$own_prefix/$registry"
done
export SKARVANE_WINEPREFIX=$own_prefix
