# Sourced by the test scripts: gives them an X display (a virtual one,
# Xvfb of SKARVANE_SCREEN or 1920x1080 pixels, with SKARVANE_XVFB_OPTIONS
# when given, when DISPLAY is not set), stopped when the script exits. Sets
# xvfb_pid (empty when a display was already there).
#
# -noreset: by default an X server resets itself whenever its last client
# leaves and refuses connections meanwhile, so with tests running in
# parallel a window test starting at that moment could not connect.
# -displayfd: the server writes its display number only once it accepts
# connections, and picks a free number itself, so two runs never share one.
xvfb_pid=
if [[ -z "${DISPLAY:-}" ]]; then
    display_number_file=$(mktemp)
    Xvfb -displayfd 3 -noreset -screen 0 "${SKARVANE_SCREEN:-1920x1080}x24" -nolisten tcp \
        ${SKARVANE_XVFB_OPTIONS:-} 3>"$display_number_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    # Generous: a machine busy with builds can take seconds to start it.
    for _ in $(seq 600); do [[ -s "$display_number_file" ]] && break; sleep 0.1; done
    [[ -s "$display_number_file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$display_number_file")"
    rm -f "$display_number_file"
fi
# GTK's accessibility bridge has no bus to talk to here.
export NO_AT_BRIDGE=1
