#!/usr/bin/env bash
# How long the configurator takes from being started to its window being on
# the display, against two yardsticks, and how much memory it holds. Run by
# hand; it prints figures and judges nothing.
#
#   bench/startup.sh [RUNS] [quiet|busy|both] [warm|cold|both] [REF...]
#
# (defaults: 9 runs, both, both). The programs take turns, so that drift in
# the machine's speed hits all alike:
#   configurator  the command as installed (the launcher, which starts the
#                 GPU probe child and exec's the window program), built from
#                 the working tree
#   bare          an empty wxWidgets frame of the same size and title,
#                 placed and shown the same way: the toolkit's floor
#   openmw        a comparable game launcher's first window: the OpenMW
#                 launcher's first-run dialog (Debian's openmw-launcher,
#                 Qt 5), started in an empty home folder each time; the
#                 bench installs it when it is missing
#   REF           the configurator's command as built from that git commit
#                 (named by its short hash), for a change's before and after
#                 in one run
# "warm" starts them on the machine as it is; "cold" drops the page cache
# before every start (sync; echo 3 > /proc/sys/vm/drop_caches), as on a
# first start after boot, which needs root. "quiet" runs them on the machine
# as it is; "busy" with one busy loop per core competing for the processors.
#
# Builds Release in build/bench (and each REF in build/bench-REF), starts
# Xvfb when DISPLAY is not set, and runs the programs in a scratch folder
# that holds a settings file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-9}
loads=${2:-both}
caches=${3:-both}
refs=("${@:4}")
build=$root/build/bench
usage() {
    echo "usage: bench/startup.sh [RUNS] [quiet|busy|both] [warm|cold|both] [REF...]" >&2
    exit 2
}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
case $loads in quiet | busy | both) ;; *) usage ;; esac
case $caches in warm | cold | both) ;; *) usage ;; esac

# build_configurator SOURCE FOLDER TARGETS...: quietly, the log on failure.
build_configurator() {
    local source=$1 folder=$2
    shift 2
    if ! { cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DSKARVANE_TESTS=OFF &&
        cmake --build "$folder" -j"$(nproc)" --target "$@"; } >"$folder.log" 2>&1; then
        tail -n 40 "$folder.log"
        echo "build failed; the whole log is $folder.log" >&2
        exit 1
    fi
}

echo "building Release in $build ..."
build_configurator "$root" "$build" SkarvaneConfigurator bare_window window_watcher probe_timing
watcher=$build/bench/window_watcher
names=(configurator bare openmw)
declare -A program=(
    [configurator]=$build/app/SkarvaneConfigurator
    [bare]=$build/bench/bare_window
    [openmw]=/usr/games/openmw-launcher
)
declare -A title=([configurator]="Skarvane Configurator" [bare]="Skarvane Configurator"
    [openmw]="First run")

for ref in "${refs[@]}"; do
    commit=$(git -C "$root" rev-parse --short "$ref^{commit}") || usage
    folder=$root/build/bench-$commit
    echo "building $ref ($commit) in $folder ..."
    rm -rf "$folder-source"
    mkdir -p "$folder-source"
    git -C "$root" archive "$commit" | tar -x -C "$folder-source"
    build_configurator "$folder-source" "$folder" SkarvaneConfigurator
    echo "  measured as $commit"
    names+=("$commit")
    program[$commit]=$folder/app/SkarvaneConfigurator
    title[$commit]="Skarvane Configurator"
done

if [[ ! -x ${program[openmw]} ]]; then
    echo "installing openmw-launcher, the OpenMW launcher to compare with ..."
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
            --no-install-recommends openmw-launcher; } >"$build-openmw.log" 2>&1 ||
        echo "  could not install it (see $build-openmw.log); measuring without it"
fi
if [[ ! -x ${program[openmw]} ]]; then
    kept=()
    for name in "${names[@]}"; do [[ $name == openmw ]] || kept+=("$name"); done
    names=("${kept[@]}")
fi

can_drop_caches() { [[ -w /proc/sys/vm/drop_caches ]]; }
cache_phases=()
case $caches in warm | both) cache_phases+=(warm) ;; esac
case $caches in cold | both)
    if can_drop_caches; then
        cache_phases+=(cold)
    else
        echo "the cold phase drops the page cache, which needs root (/proc/sys/vm/drop_caches);" \
            "skipping it"
    fi
    ;;
esac
load_phases=()
case $loads in quiet | both) load_phases+=(quiet) ;; esac
case $loads in busy | both) load_phases+=(busy) ;; esac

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

measure() { # measure FILE NAME CACHE: one run of NAME, its line appended to FILE
    local file=$1 name=$2 cache=$3
    if [[ $cache == cold ]]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    if [[ $name == openmw ]]; then
        # A home folder without OpenMW's settings, so that the launcher
        # opens with its first-run dialog; closing that does not end it.
        rm -rf "$scratch/home"
        mkdir "$scratch/home"
        HOME=$scratch/home XDG_CONFIG_HOME= XDG_DATA_HOME= \
            "$watcher" --terminate "${title[$name]}" "${program[$name]}" \
            >>"$scratch/$file" 2>/dev/null
    else
        "$watcher" "${title[$name]}" "${program[$name]}" >>"$scratch/$file"
    fi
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
    printf '  %-14s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
    for name in "${names[@]}"; do
        read -r med q1 q3 lo hi < <(stats "$scratch/$1.$name" "$2")
        printf '  %-14s %8s %8s %8s %8s %8s\n' "$name" "$med" "$q1" "$q3" "$lo" "$hi"
    done
}

summary=()
phase() { # phase quiet|busy warm|cold
    local load=$1 cache=$2 phase=$1-$2 i k name
    echo
    echo "=== $load, $cache: $runs runs of each, taking turns"
    if [[ $load == busy ]]; then
        for ((k = 0; k < $(nproc); k++)); do
            bash -c 'while :; do :; done' &
            busy_pids+=($!)
        done
        echo "  $(nproc) busy loops running"
    fi
    echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    # A warm phase starts each program once first. That also lets the first
    # GTK program on a fresh server leave its GL visual choice there
    # (GDK_VISUALS on the root window); until then every GTK program loads
    # GLX and a GL driver itself.
    if [[ $cache == warm ]]; then
        for name in "${names[@]}"; do measure "$phase-warmup" "$name" warm; done
    fi
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < ${#names[@]}; k++)); do
            name=${names[(i + k) % ${#names[@]}]}
            measure "$phase.$name" "$name" "$cache"
        done
    done
    echo "  load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_busy

    echo
    echo "start-up, $load, $cache: spawn to window mapped (ms)"
    table "$phase" map_ms
    local bare openmw configurator value line=""
    configurator=$(median "$scratch/$phase.configurator" map_ms)
    bare=$(median "$scratch/$phase.bare" map_ms)
    openmw=
    [[ -s $scratch/$phase.openmw ]] && openmw=$(median "$scratch/$phase.openmw" map_ms)
    for name in "${names[@]}"; do
        [[ $name == bare || $name == openmw ]] && continue
        value=$(median "$scratch/$phase.$name" map_ms)
        line+="$name $value ms = $(ratio "$value" "$bare") × bare"
        [[ -n $openmw ]] && line+=", $(ratio "$value" "$openmw") × openmw"
        [[ $name != configurator ]] && line+=" (configurator: $(ratio "$configurator" "$value") × it)"
        line+="; "
    done
    line+="bare $bare ms"
    [[ -n $openmw ]] && line+=", openmw $openmw ms"
    line+="; list at $(median "$scratch/$phase.configurator" child_ms) ms"
    echo "  medians: $line"
    line="$(printf '%-12s' "$load, $cache") $line"
    summary+=("  $line")
    echo
    echo "anti-aliasing list, $load, $cache: spawn to the end of the GPU probe child,"
    echo "after which the list is filled (ms)"
    printf '  %-14s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
    for name in "${names[@]}"; do
        [[ $name == bare || $name == openmw ]] && continue
        printf '  %-14s %8s %8s %8s %8s %8s\n' "$name" $(stats "$scratch/$phase.$name" child_ms)
    done
    echo
    echo "CPU time of the process's own threads until then (ms), $load, $cache: other"
    echo "load changes it far less than the wall time; the GPU-probe child's is not in it"
    table "$phase" cpu_ms
    echo
    echo "memory, $load, $cache (medians, KiB)"
    printf '  %-14s %10s %10s %10s %12s %10s\n' "" "peak RSS" "RSS open" "private" \
        "wait4 maxrss" "close ms"
    for name in "${names[@]}"; do
        printf '  %-14s %10s %10s %10s %12s %10s\n' "$name" \
            "$(kib "$scratch/$phase.$name" hwm_kb)" "$(kib "$scratch/$phase.$name" rss_kb)" \
            "$(kib "$scratch/$phase.$name" uss_kb)" "$(kib "$scratch/$phase.$name" maxrss_kb)" \
            "$(median "$scratch/$phase.$name" close_ms)"
    done
}

echo "display $DISPLAY; programs: ${names[*]}"
for load in "${load_phases[@]}"; do
    for cache in "${cache_phases[@]}"; do
        phase "$load" "$cache"
    done
done

echo
echo "=== medians, spawn to window mapped"
printf '%s\n' "${summary[@]}"
cat <<'EOF'

  peak RSS, RSS open and private are the process's own, read from /proc
  half a second after its window was mapped; they leave out the GPU-probe
  child. wait4's maxrss is the larger of the process's own peak, including
  while it closes, and that of any child it reaped itself: a MiB or two
  above peak RSS is the closing, far above it is the probe child's peak.
  OpenMW's launcher is ended with SIGTERM rather than closed.
EOF

echo
echo "hardware probes on this display (bench/probe_timing)"
"$build/bench/probe_timing" | sed 's/^/  /'
