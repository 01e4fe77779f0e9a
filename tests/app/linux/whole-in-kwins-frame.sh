#!/usr/bin/env bash
# The program as a Wayland client of KWin (run under
# tests/desktops/with-kwin-wayland): KWin draws its title bar, and the
# frame it gives the window, as KWin itself tells it, is whole on the
# screen: 300 wide, the 625 px content with the title bar on top, centred.
# Usage: whole-in-kwins-frame.sh PROGRAM
set -uo pipefail
frames="$(dirname "$0")/../../desktops/kwin-frames"
screen_width=1280 screen_height=1024
folder=$(mktemp -d)
(cd "$folder" && exec "$1") >"$folder/output" 2>&1 &
program_pid=$!
trap 'kill $program_pid 2>/dev/null; wait $program_pid 2>/dev/null; rm -rf "$folder"' EXIT

# Generous: on a busy machine the window takes seconds to appear, and a
# moment more until KWin has framed and placed it.
frame=
for _ in $(seq 120); do
    frame=$("$frames" | grep ' Skarvane Configurator$')
    [[ -n $frame ]] && sleep 1 && frame=$("$frames" | grep ' Skarvane Configurator$') && break
    sleep 0.5
done
if [[ -z $frame ]]; then
    cat "$folder/output" >&2
    echo "FAIL: KWin shows no window of the program" >&2
    exit 1
fi
read -r x y width height decorated _ <<<"$frame"
echo "KWin's frame: $width x $height at $x,$y, title bar drawn by KWin: $decorated"
failed=0
check() { # what, then the test
    local what=$1
    shift
    if ! "$@"; then
        echo "FAIL: $what" >&2
        failed=1
    fi
}
check "KWin draws the title bar" test "$decorated" = true
check "300 wide" test "$width" -eq 300
check "the 625 px content and a title bar above it" test "$height" -gt 625
check "whole on the screen" test "$x" -ge 0 -a "$y" -ge 0 \
    -a $((x + width)) -le $screen_width -a $((y + height)) -le $screen_height
check "centred" test "$x" -eq $(((screen_width - width) / 2)) -a "$y" -eq $(((screen_height - height) / 2))
exit $failed
