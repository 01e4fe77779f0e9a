# Sourced by the test scripts: starts a real X server for the tests of
# screen modes, Xorg with the dummy video driver and the configuration in
# tests/xorg/, and exports its display as SKARVANE_XORG_DISPLAY. It is
# stopped when the sourcing script exits (xorg_dummy_stop, added to the
# EXIT trap; a script that sets its own EXIT trap later calls it there).
# Nothing happens when SKARVANE_XORG_DISPLAY is set already. Source it
# after scripts/virtual-display.sh, which sets the EXIT trap afresh.
#
# Xorg runs as root, as the driver needs (started directly, not through
# /usr/bin/Xorg, whose set-uid wrapper, when installed, may refuse a
# server not started from a console), takes the first free display
# number (-displayfd), keeps its configuration directory and log in a
# folder of its own, shares the console rather than switching to a new
# one, and does not reset when its last client leaves (-noreset), which
# would drop the modes and outputs set up after the start.
xorg_dummy_pid=
xorg_dummy_folder=

xorg_dummy_stop() {
    if [[ -n "$xorg_dummy_pid" ]]; then
        kill "$xorg_dummy_pid" 2>/dev/null || true
        wait "$xorg_dummy_pid" 2>/dev/null || true
        xorg_dummy_pid=
    fi
    if [[ -n "$xorg_dummy_folder" ]]; then
        rm -rf "$xorg_dummy_folder"
        xorg_dummy_folder=
    fi
}

xorg_dummy_start() {
    local root tests number
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    tests=$root/tests/xorg
    xorg_dummy_folder=$(mktemp -d "${TMPDIR:-/tmp}/skarvane-xorg.XXXXXX")
    mkdir "$xorg_dummy_folder/xorg.conf.d"
    # The parent death signal stops the server even when the script is
    # killed before its EXIT trap can run.
    setpriv --pdeathsig TERM /usr/lib/xorg/Xorg -displayfd 3 -noreset -nolisten tcp \
        -sharevts -novtswitch -config "$tests/dummy.conf" \
        -configdir "$xorg_dummy_folder/xorg.conf.d" -logfile "$xorg_dummy_folder/Xorg.log" \
        3>"$xorg_dummy_folder/display" </dev/null >/dev/null 2>&1 &
    xorg_dummy_pid=$!
    # Xorg writes its display number once it accepts connections.
    for _ in $(seq 300); do
        [[ -s "$xorg_dummy_folder/display" ]] && break
        kill -0 "$xorg_dummy_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ ! -s "$xorg_dummy_folder/display" ]]; then
        echo "Xorg with the dummy driver did not start; its log:" >&2
        tail -n 30 "$xorg_dummy_folder/Xorg.log" >&2 || true
        xorg_dummy_stop
        return 1
    fi
    number=$(tr -d '[:space:]' <"$xorg_dummy_folder/display")
    if ! DISPLAY=":$number" bash -e "$tests/outputs.sh"; then
        echo "could not set up the outputs of Xorg's display :$number" >&2
        xorg_dummy_stop
        return 1
    fi
    export SKARVANE_XORG_DISPLAY=":$number"
}

# Runs the stop before whatever the EXIT trap did so far.
xorg_dummy_chain_exit_trap() {
    eval "set -- $(trap -p EXIT)"
    trap "xorg_dummy_stop; ${3:-:}" EXIT
}

if [[ -z "${SKARVANE_XORG_DISPLAY:-}" ]]; then
    xorg_dummy_chain_exit_trap
    xorg_dummy_start || exit 1
fi
