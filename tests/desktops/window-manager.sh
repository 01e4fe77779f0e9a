# Sourced by the window-manager wrappers: start_window_manager NAME
# COMMAND... gives the rest of the script an X display of its own (Xvfb,
# 1920 x 1080 or SKARVANE_SCREEN) managed by COMMAND, stopped again when the
# script exits. Exits 77 (a skip for ctest) when COMMAND or xprop is not
# installed.
start_window_manager() {
    local name=$1
    if ! command -v "$2" >/dev/null || ! command -v xprop >/dev/null; then
        echo "$name or xprop is not installed (scripts/setup-deps.sh --tests installs them): skipped" >&2
        exit 77
    fi
    shift
    unset DISPLAY
    source "$root/scripts/virtual-display.sh"
    # Services a session bus starts on demand get the display as well.
    if [[ -n "${SKARVANE_OWN_SESSION:-}" ]]; then
        dbus-update-activation-environment DISPLAY ${QT_QPA_PLATFORM:+QT_QPA_PLATFORM}
    fi
    window_manager_log=$(mktemp)
    "$@" >"$window_manager_log" 2>&1 &
    window_manager_pid=$!
    trap 'kill $window_manager_pid $xvfb_pid 2>/dev/null; wait $window_manager_pid $xvfb_pid 2>/dev/null
          rm -f "$window_manager_log"' EXIT
    # Managing once it has announced itself on the root window.
    # Generous: a busy machine can take seconds to start it.
    local _
    for _ in $(seq 600); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
        sleep 0.1
    done
    cat "$window_manager_log" >&2
    echo "$name did not start" >&2
    exit 1
}
