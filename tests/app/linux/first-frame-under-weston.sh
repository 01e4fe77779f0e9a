#!/usr/bin/env bash
# The program as a Wayland client of weston (run under
# tests/desktops/with-weston with SKARVANE_WESTON_OPTIONS=--debug): the
# visible frame of the window's first committed state is already the
# window's size, and stays so. weston's protocol stream (weston-debug
# proto) records what the program asks of it; the visible frame of a
# window whose title bar GTK draws is its window geometry
# (xdg_surface.set_window_geometry), which takes effect with the commit of
# its surface.
# Usage: first-frame-under-weston.sh PROGRAM WIDTHxHEIGHT
set -uo pipefail
if ! command -v weston-debug >/dev/null; then
    echo "weston-debug is not installed (scripts/setup-deps.sh --tests installs weston): skipped" >&2
    exit 77
fi
expected=$2
folder=$(mktemp -d)
stream=$folder/stream
weston-debug proto >"$stream" 2>"$folder/debug-errors" &
debug_pid=$!
program_pid=
trap 'kill $program_pid $debug_pid 2>/dev/null; wait $program_pid $debug_pid 2>/dev/null; rm -rf "$folder"' EXIT
# Subscribed once the stream tells of its own first request.
# Generous: a busy machine can take seconds.
for _ in $(seq 600); do [[ -s $stream ]] && break; sleep 0.1; done
if [[ ! -s $stream ]]; then
    cat "$folder/debug-errors" >&2
    echo "FAIL: weston's protocol stream did not start (is weston run with --debug?)" >&2
    exit 1
fi

mkdir "$folder/work"
(cd "$folder/work" && exec "$1") >"$folder/output" 2>&1 &
program_pid=$!

# Every commit of the program's window that shows a buffer, with the
# visible frame in effect then: "commit WIDTHxHEIGHT" (its window
# geometry; "none" when it has set none).
commits() {
    awk '
    function id(text, kind) {
        return match(text, kind "@[0-9]+") ? substr(text, RSTART, RLENGTH) : ""
    }
    / rq xdg_wm_base@[0-9]+\.get_xdg_surface\(/ {
        split($0, parts, "get_xdg_surface")
        surface_of[$4 " " id(parts[2], "xdg_surface")] = id(parts[2], "wl_surface")
    }
    / rq xdg_surface@[0-9]+\.get_toplevel\(/ && client == "" {
        client = $4
        xdg = id($6, "xdg_surface")
        surface = surface_of[client " " xdg]
    }
    client == "" || $4 != client { next }
    index($6, xdg ".set_window_geometry(") == 1 {
        n = split($0, geometry, /[(), ]+/)
        frame = geometry[n - 2] "x" geometry[n - 1]
    }
    index($6, surface ".attach(") == 1 { shown = $6 !~ /attach\(nil/ }
    index($6, surface ".commit(") == 1 && shown { print "commit " (frame == "" ? "none" : frame) }
    ' "$stream"
}

# Generous: on a busy machine the window takes seconds to appear.
for _ in $(seq 600); do
    [[ -n $(commits) ]] && break
    kill -0 $program_pid 2>/dev/null || break
    sleep 0.1
done
if [[ -z $(commits) ]]; then
    cat "$folder/output" >&2
    echo "FAIL: the program committed no frame of its window" >&2
    exit 1
fi
# A window that grows after its first frame does so within moments.
sleep 2
kill $program_pid 2>/dev/null
wait $program_pid 2>/dev/null
program_pid=

frames=$(commits | sort | uniq -c)
first=$(commits | head -n 1)
echo "Frames the window committed (count, visible frame):"
echo "$frames"
failed=0
if [[ $first != "commit $expected" ]]; then
    echo "FAIL: the first committed frame is ${first#commit }, not $expected" >&2
    failed=1
fi
if commits | grep -vqx "commit $expected"; then
    echo "FAIL: a later frame is not $expected" >&2
    failed=1
fi
exit $failed
