#!/usr/bin/env bash
# How long the configurator takes from being started to its window being on
# the display, against an empty window of the same size, and how much
# memory each holds. Run by hand; it prints figures and judges nothing.
#
#   bench/startup.sh [RUNS] [quiet|busy|both]   (default: 15 runs, both)
#
# Three programs take turns, so that drift in the machine's speed hits all
# alike:
#   after   the command as installed: the launcher, which starts the GPU
#           probe child at once and exec's the window program
#   before  the window program started directly, which forks its own probe
#           before main, once the toolkit's libraries are loaded: what the
#           command did before the launcher stood in front of it
#   bare    an empty frame of the same size, placed and shown the same way
# "quiet" runs them on the machine as it is; "busy" once more with one
# busy loop per core competing for the processors.
#
# Builds Release in build/bench, starts Xvfb when DISPLAY is not set, and
# runs the programs in a scratch folder that holds a settings file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
phases=${2:-both}
build=$root/build/bench
case $phases in quiet | busy | both) ;; *)
    echo "usage: bench/startup.sh [RUNS] [quiet|busy|both]" >&2
    exit 2
    ;;
esac

echo "building Release in $build ..."
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVANE_TESTS=OFF &&
    cmake --build "$build" -j"$(nproc)" --target SkarvaneConfigurator bare_window \
        window_watcher probe_timing; } >"$build.log" 2>&1; then
    tail -n 40 "$build.log"
    echo "build failed; the whole log is $build.log" >&2
    exit 1
fi
watcher=$build/bench/window_watcher
names=(after before bare)
declare -A program=(
    [after]=$build/app/SkarvaneConfigurator
    [before]=$build/lib/skarvane-configurator/SkarvaneConfigurator
    [bare]=$build/bench/bare_window
)
declare -A title=([after]="Skarvane Configurator" [before]="Skarvane Configurator"
    [bare]="Bare Window")

scratch=$(mktemp -d)
busy_pids=()
stop_busy() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy_pids=()
}
cleanup() {
    stop_busy
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

if [[ -z "${DISPLAY:-}" ]]; then
    # -noreset: as on a desktop, the server keeps its state between clients.
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
        3>"$scratch/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 150); do [[ -s "$scratch/display" ]] && break; sleep 0.1; done
    [[ -s "$scratch/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$scratch/display")"
    # No session bus here for GTK's accessibility bridge to look for.
    export NO_AT_BRIDGE=1
fi

mkdir "$scratch/work"
cp "$root/tests/settings/fixtures/golden.info" "$scratch/work/SkarvaneEngine.info"
cd "$scratch/work"

measure() { # measure FILE NAME: one run of NAME, its line appended to FILE
    "$watcher" "${title[$2]}" "${program[$2]}" >>"$scratch/$1"
}

# stats FILE KEY: "median q1 q3 min max" of KEY over FILE's lines.
stats() {
    sed -n "s/.*\b$2=\([0-9.-]*\).*/\1/p" "$1" | sort -g | awk '
        { v[NR] = $1 }
        function at(p,   i, f) { i = 1 + p * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
        END { v[NR + 1] = v[NR]; printf "%.1f %.1f %.1f %.1f %.1f\n", at(0.5), at(0.25), at(0.75), v[1], v[NR] }'
}
median() { stats "$1" "$2" | cut -d' ' -f1; }
kib() { printf '%.0f' "$(median "$1" "$2")"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

table() { # table PHASE KEY
    local name med q1 q3 lo hi
    printf '  %-8s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
    for name in "${names[@]}"; do
        read -r med q1 q3 lo hi < <(stats "$scratch/$1.$name" "$2")
        printf '  %-8s %8s %8s %8s %8s %8s\n' "$name" "$med" "$q1" "$q3" "$lo" "$hi"
    done
}

phase() { # phase quiet|busy
    local phase=$1 i k name
    echo
    echo "=== $phase: $runs runs of each after one warm-up run, taking turns"
    if [[ $phase == busy ]]; then
        for ((k = 0; k < $(nproc); k++)); do
            bash -c 'while :; do :; done' &
            busy_pids+=($!)
        done
        echo "  $(nproc) busy loops running"
    fi
    echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    # The warm-up also lets the first GTK program on a fresh server leave
    # its GL visual choice there (GDK_VISUALS on the root window); until
    # then every GTK program loads GLX and a GL driver itself.
    for name in "${names[@]}"; do measure "$phase-warmup" "$name"; done
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < ${#names[@]}; k++)); do
            name=${names[(i + k) % ${#names[@]}]}
            measure "$phase.$name" "$name"
        done
    done
    echo "  load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_busy

    local after before bare
    after=$(median "$scratch/$phase.after" map_ms)
    before=$(median "$scratch/$phase.before" map_ms)
    bare=$(median "$scratch/$phase.bare" map_ms)
    echo
    echo "start-up, $phase: spawn to window mapped (ms)"
    table "$phase" map_ms
    echo "  ratio of medians to bare: after $(ratio "$after" "$bare")," \
        "before $(ratio "$before" "$bare"); after / before $(ratio "$after" "$before")"
    echo
    echo "CPU time of the process's own threads until then (ms), $phase: other load"
    echo "changes it far less than the wall time; the GPU-probe child's is not in it"
    table "$phase" cpu_ms
    echo
    echo "memory, $phase (medians, KiB)"
    printf '  %-8s %10s %10s %10s %12s %10s\n' "" "peak RSS" "RSS open" "private" \
        "wait4 maxrss" "close ms"
    for name in "${names[@]}"; do
        printf '  %-8s %10s %10s %10s %12s %10s\n' "$name" \
            "$(kib "$scratch/$phase.$name" hwm_kb)" "$(kib "$scratch/$phase.$name" rss_kb)" \
            "$(kib "$scratch/$phase.$name" uss_kb)" "$(kib "$scratch/$phase.$name" maxrss_kb)" \
            "$(median "$scratch/$phase.$name" close_ms)"
    done
}

echo "display $DISPLAY"
if [[ $phases != busy ]]; then phase quiet; fi
if [[ $phases != quiet ]]; then phase busy; fi
cat <<'EOF'

  peak RSS, RSS open and private are the process's own, read from /proc
  half a second after its window was mapped; they leave out the GPU-probe
  child. wait4's maxrss is the larger of the process's own peak, including
  while it closes, and that of any child it reaped itself: a MiB or two
  above peak RSS is the closing, far above it is the probe child's peak.
EOF

echo
echo "hardware probes on this display (bench/probe_timing)"
"$build/bench/probe_timing" | sed 's/^/  /'
