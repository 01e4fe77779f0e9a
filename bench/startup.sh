#!/usr/bin/env bash
# How long the configurator takes from being started to its window being on
# the display, against an empty window of the same size, and how much
# memory each holds. Run by hand; it prints figures and judges nothing.
#
#   bench/startup.sh [RUNS]      (default 15 runs of each, after a warm-up)
#
# Builds Release in build/bench, starts Xvfb when DISPLAY is not set, and
# runs both programs in a scratch folder that holds a settings file, taking
# turns so that drift in the machine's speed hits both alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
build=$root/build/bench

echo "building Release in $build ..."
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSKARVANE_TESTS=OFF &&
    cmake --build "$build" -j"$(nproc)" --target SkarvaneConfigurator bare_window \
        window_watcher probe_timing; } >"$build.log" 2>&1; then
    tail -n 40 "$build.log"
    echo "build failed; the whole log is $build.log" >&2
    exit 1
fi
configurator=$build/app/SkarvaneConfigurator
bare=$build/bench/bare_window
watcher=$build/bench/window_watcher

scratch=$(mktemp -d)
cleanup() {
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

measure() { # measure NAME TITLE PROGRAM: one run, its line appended to NAME's file
    "$watcher" "$2" "$3" >>"$scratch/$1"
}

echo "display $DISPLAY, $runs runs of each after one warm-up run, taking turns"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
# The warm-up also lets the first GTK program on a fresh server leave its GL
# visual choice there (GDK_VISUALS on the root window); until then every
# GTK program loads GLX and a GL driver itself.
measure warmup "Skarvane Configurator" "$configurator"
measure warmup "Bare Window" "$bare"
for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
        measure configurator "Skarvane Configurator" "$configurator"
        measure bare "Bare Window" "$bare"
    else
        measure bare "Bare Window" "$bare"
        measure configurator "Skarvane Configurator" "$configurator"
    fi
done

echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# stats FILE KEY: "median q1 q3 min max" of KEY over FILE's lines.
stats() {
    sed -n "s/.*\b$2=\([0-9.-]*\).*/\1/p" "$1" | sort -g | awk '
        { v[NR] = $1 }
        function at(p,   i, f) { i = 1 + p * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
        END { v[NR + 1] = v[NR]; printf "%.1f %.1f %.1f %.1f %.1f\n", at(0.5), at(0.25), at(0.75), v[1], v[NR] }'
}
median() { stats "$1" "$2" | cut -d' ' -f1; }
kib() { printf '%.0f' "$(median "$1" "$2")"; }

echo
echo "start-up: spawn to window mapped (ms)"
printf '  %-22s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
for name in configurator bare; do
    read -r med q1 q3 lo hi < <(stats "$scratch/$name" map_ms)
    printf '  %-22s %8s %8s %8s %8s %8s\n' "$name" "$med" "$q1" "$q3" "$lo" "$hi"
done
awk -v c="$(median "$scratch/configurator" map_ms)" -v b="$(median "$scratch/bare" map_ms)" \
    'BEGIN { printf "  ratio of medians, configurator / bare: %.2f\n", c / b }'
echo
echo "CPU time of the process's own threads until then (ms): other load on the"
echo "machine changes it far less than the wall time; the GPU-probe child's is not in it"
printf '  %-22s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
for name in configurator bare; do
    read -r med q1 q3 lo hi < <(stats "$scratch/$name" cpu_ms)
    printf '  %-22s %8s %8s %8s %8s %8s\n' "$name" "$med" "$q1" "$q3" "$lo" "$hi"
done

echo
echo "memory (medians, KiB)"
printf '  %-22s %10s %10s %10s %12s %10s\n' "" "peak RSS" "RSS open" "private" "wait4 maxrss" "close ms"
for name in configurator bare; do
    printf '  %-22s %10s %10s %10s %12s %10s\n' "$name" \
        "$(kib "$scratch/$name" hwm_kb)" "$(kib "$scratch/$name" rss_kb)" \
        "$(kib "$scratch/$name" uss_kb)" "$(kib "$scratch/$name" maxrss_kb)" \
        "$(median "$scratch/$name" close_ms)"
done
cat <<'EOF'
  peak RSS, RSS open and private are the process's own, read from /proc
  half a second after its window was mapped. They leave out the GPU-probe
  child that the configurator forks before main. wait4's maxrss is the
  larger of the process's own peak, including while it closes, and that of
  any child it reaped itself: a MiB or two above peak RSS is the closing,
  far above it (the configurator's) is the probe child's own peak.
EOF

echo
echo "hardware probes on this display (bench/probe_timing)"
"$build/bench/probe_timing" | sed 's/^/  /'
