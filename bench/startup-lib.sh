# shellcheck shell=bash
# What bench/startup.sh does for every program it measures: build, start on
# a display, time and read, and the figures' medians. Sourced, not run.

# build_configurator SOURCE FOLDER TARGETS... [-- CMAKE-OPTIONS...]: quietly,
# the log on failure.
build_configurator() {
    local source=$1 folder=$2 targets=() options=()
    shift 2
    while (($#)) && [[ $1 != -- ]]; do targets+=("$1"); shift; done
    (($#)) && shift && options=("$@")
    if ! { cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DSKARVANE_TESTS=OFF \
        "${options[@]}" && cmake --build "$folder" -j"$(nproc)" --target "${targets[@]}"; } \
        >"$folder.log" 2>&1; then
        tail -n 40 "$folder.log"
        echo "build failed; the whole log is $folder.log" >&2
        exit 1
    fi
}

install_openmw() {
    [[ -x /usr/games/openmw-launcher ]] && return
    echo "installing openmw-launcher, the OpenMW launcher to compare with ..."
    local sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
            --no-install-recommends openmw-launcher; } >"$build-openmw.log" 2>&1 ||
        echo "  could not install it (see $build-openmw.log); measuring without it"
}

busy_pids=()
start_busy() {
    local k
    for ((k = 0; k < $(nproc); k++)); do
        bash -c 'while :; do :; done' &
        busy_pids+=($!)
    done
    echo "  $(nproc) busy loops running"
}
stop_busy() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy_pids=()
}

# A scratch folder that holds a settings file, an X display (Xvfb when
# DISPLAY is not set), and the programs started in that folder.
open_scratch() {
    scratch=$(mktemp -d)
    trap close_scratch EXIT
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
}
close_scratch() {
    stop_busy
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}

can_drop_caches() { [[ -w /proc/sys/vm/drop_caches ]]; }

# measure FILE NAME CACHE: one run of NAME (program[NAME], with its title
# and the stage it leaves out), its line appended to FILE.
measure() {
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
        SKARVANE_LEAVE_OUT=${leave_out[$name]:-} \
            "$watcher" "${title[$name]}" "${program[$name]}" >>"$scratch/$file"
    fi
}

# run_phase PHASE CACHE: RUNS runs of every program in names, taking turns,
# so that drift in the machine's speed hits all alike. A warm phase starts
# each once first; that also lets the first GTK program on a fresh server
# leave its GL visual choice there (GDK_VISUALS on the root window), which
# until then every GTK program works out itself, loading GLX and a driver.
run_phase() {
    local phase=$1 cache=$2 i k name
    if [[ $cache == warm ]]; then
        for name in "${names[@]}"; do measure "$phase-warmup" "$name" warm; done
    fi
    for ((i = 0; i < runs; i++)); do
        for ((k = 0; k < ${#names[@]}; k++)); do
            name=${names[(i + k) % ${#names[@]}]}
            measure "$phase.$name" "$name" "$cache"
        done
    done
}

# stats FILE KEY: "median q1 q3 min max" of KEY over FILE's lines.
stats() {
    sed -n "s/.*\b$2=\([0-9.-]*\).*/\1/p" "$1" | sort -g | awk '
        { v[NR] = $1 }
        function at(p,   i, f) { i = 1 + p * (NR - 1); f = int(i); return v[f] + (i - f) * (v[f + 1] - v[f]) }
        END { v[NR + 1] = v[NR]; printf "%.1f %.1f %.1f %.1f %.1f\n", at(0.5), at(0.25), at(0.75), v[1], v[NR] }'
}
median() { stats "$scratch/$1" "$2" | cut -d' ' -f1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.1f", a - b }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

# table PHASE KEY [NAME...]: the spread of KEY for each program.
table() {
    local phase=$1 key=$2 name med q1 q3 lo hi
    shift 2
    printf '  %-16s %8s %8s %8s %8s %8s\n' "" median q1 q3 min max
    for name in "${@:-${names[@]}}"; do
        read -r med q1 q3 lo hi < <(stats "$scratch/$phase.$name" "$key")
        printf '  %-16s %8s %8s %8s %8s %8s\n' "$name" "$med" "$q1" "$q3" "$lo" "$hi"
    done
}
