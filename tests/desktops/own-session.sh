# Sourced by a desktop wrapper as its first step: runs the wrapper again
# inside a session of its own, as a fresh login has one: HOME and
# XDG_RUNTIME_DIR in a temporary folder and a D-Bus session bus, so that
# nothing is read from or left in the caller's. Whatever the session
# started (services the bus started on demand too) ends with it. Exits 77
# (a skip for ctest) when D-Bus is not installed.
if [[ -z "${SKARVANE_OWN_SESSION:-}" ]]; then
    if ! command -v dbus-run-session >/dev/null || ! command -v setsid >/dev/null; then
        echo "dbus-run-session is not installed (scripts/setup-deps.sh --tests installs it): skipped" >&2
        exit 77
    fi
    own_session=$(mktemp -d)
    mkdir -m 700 "$own_session/home" "$own_session/runtime"
    # A process group of its own, as the session's leader.
    SKARVANE_OWN_SESSION=$own_session HOME=$own_session/home \
        XDG_RUNTIME_DIR=$own_session/runtime setsid --wait dbus-run-session -- "$0" "$@" &
    own_session_leader=$!
    # Also when the wrapper itself is stopped (a test's time bound).
    trap 'kill -- -$own_session_leader 2>/dev/null; rm -rf "$own_session"' EXIT
    trap 'exit 143' TERM INT
    wait $own_session_leader
    exit $?
fi

# wait_for_bus_name NAME WHAT: waits until a service owns NAME on the
# session bus (asked without starting it), or exits saying WHAT did not
# start. Generous: a busy machine can take seconds to start one.
bus_name_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q 'boolean true'
}
wait_for_bus_name() {
    local _
    for _ in $(seq 600); do bus_name_owned "$1" && return; sleep 0.1; done
    echo "$2 did not start" >&2
    exit 1
}
