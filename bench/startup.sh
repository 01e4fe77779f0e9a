#!/usr/bin/env bash
# How long the configurator takes from being started to its window being on
# the display, against yardsticks, and how much it reads and holds. Run by
# hand; it prints figures and judges nothing.
#
#   bench/startup.sh [RUNS] [quiet|busy|both] [warm|cold|both] [REF...]
#   bench/startup.sh ablation [RUNS] [quiet|busy|both] [warm|cold|both]
#
# (defaults: 9 runs, both, both). The programs take turns, so that drift in
# the machine's speed hits all alike:
#   configurator  the command as installed (the launcher, which starts the
#                 GPU probe child and exec's the window program), built from
#                 the working tree
#   controls      the window's own controls and sizers alone, built by the
#                 same layout code, in the toolkit's default look, placed
#                 and shown the same way, with nothing else: what the
#                 window cannot cost less than (bench/ControlsWindow.cpp)
#   bare          an empty wxWidgets frame of the same size and title,
#                 placed and shown the same way: the toolkit's floor
#   openmw        a comparable game launcher's first window: the OpenMW
#                 launcher's first-run dialog (Debian's openmw-launcher,
#                 Qt 5), started in an empty home folder each time; the
#                 bench installs it when it is missing
#   REF           the configurator's command as built from that git commit
#                 (named by its short hash), for a change's before and after
#                 in one run
# "ablation" measures instead what each stage of the start costs: the
# configurator built so that it can leave one stage out (-DSKARVANE_ABLATION,
# ui/StartStages.h) is started whole and once without each stage, beside
# the two yardsticks:
#   -launcher     the window program started directly (no launcher and no
#                 exec; it forks its own probe child before main)
#   -probe        that, without any probe child (the list stays empty)
#   -style        no compact style, colours or small font
#   -icons        no window icons
#   -logo         a blank picture of the logo's size instead of its artwork
#   -names        no names or label relations for screen readers
#   -catalogues   no screen modes or anti-aliasing modes looked up
#   -settings     the settings file not read (nor any copy looked for)
#   -recovery     no look for a copy left by a cut-off save
# "warm" starts them on the machine as it is; "cold" drops the page cache
# before every start (sync; echo 3 > /proc/sys/vm/drop_caches), as on a
# first start after boot, which needs root. "quiet" runs them on the machine
# as it is; "busy" with one busy loop per core competing for the processors.
#
# Builds Release in build/bench (build/bench-ablation; each REF in
# build/bench-REF), starts Xvfb when DISPLAY is not set, and runs the
# programs in a scratch folder that holds a settings file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/bench/startup-lib.sh"
mode=compare
[[ ${1:-} == ablation ]] && mode=ablation && shift
runs=${1:-9}
loads=${2:-both}
caches=${3:-both}
refs=("${@:4}")
build=$root/build/bench
usage() {
    echo "usage: bench/startup.sh [RUNS] [quiet|busy|both] [warm|cold|both] [REF...]" >&2
    echo "       bench/startup.sh ablation [RUNS] [quiet|busy|both] [warm|cold|both]" >&2
    exit 2
}
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
case $loads in quiet | busy | both) ;; *) usage ;; esac
case $caches in warm | cold | both) ;; *) usage ;; esac
[[ $mode == compare || ${#refs[@]} -eq 0 ]] || usage

echo "building Release in $build ..."
build_configurator "$root" "$build" SkarvaneConfigurator bare_window controls_window \
    window_watcher probe_timing
watcher=$build/bench/window_watcher
declare -A program=([controls]=$build/bench/controls_window [bare]=$build/bench/bare_window
    [openmw]=/usr/games/openmw-launcher)
declare -A title=([openmw]="First run")
declare -A leave_out=()
stages=(launcher probe style icons logo names catalogues settings recovery)

if [[ $mode == ablation ]]; then
    echo "building Release with stages that can be left out in $build-ablation ..."
    build_configurator "$root" "$build-ablation" SkarvaneConfigurator -- -DSKARVANE_ABLATION=ON
    names=(configurator controls bare)
    program[configurator]=$build-ablation/app/SkarvaneConfigurator
    window_program=$build-ablation/lib/skarvane-configurator/SkarvaneConfigurator
    for stage in "${stages[@]}"; do
        names+=("-$stage")
        program[-$stage]=$build-ablation/app/SkarvaneConfigurator
        case $stage in
        launcher) program[-$stage]=$window_program ;;
        probe) program[-$stage]=$window_program leave_out[-$stage]=probe ;;
        *) leave_out[-$stage]=$stage ;;
        esac
    done
else
    names=(configurator controls bare openmw)
    program[configurator]=$build/app/SkarvaneConfigurator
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
    done
    install_openmw
    if [[ ! -x ${program[openmw]} ]]; then
        kept=()
        for name in "${names[@]}"; do [[ $name == openmw ]] || kept+=("$name"); done
        names=("${kept[@]}")
    fi
fi
for name in "${names[@]}"; do [[ -v title[$name] ]] || title[$name]="Skarvane Configurator"; done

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

open_scratch

# The configurators measured: names without the yardsticks.
configurators() {
    local name
    for name in "${names[@]}"; do
        [[ $name == controls || $name == bare || $name == openmw ]] || echo "$name"
    done
}

# The configurator's medians beside each yardstick's, as a summary line.
summary=()
compare_line() { # compare_line PHASE
    local phase=$1 name value controls bare openmw="" line=""
    controls=$(median "$phase.controls" map_ms)
    bare=$(median "$phase.bare" map_ms)
    [[ -s $scratch/$phase.openmw ]] && openmw=$(median "$phase.openmw" map_ms)
    for name in $(configurators); do
        value=$(median "$phase.$name" map_ms)
        line+="$name $value ms = $(ratio "$value" "$controls") × controls"
        line+=", $(ratio "$value" "$bare") × bare"
        [[ -n $openmw ]] && line+=", $(ratio "$value" "$openmw") × openmw"
        line+="; "
    done
    line+="controls $controls ms = $(ratio "$controls" "$bare") × bare; bare $bare ms"
    [[ -n $openmw ]] && line+="; openmw $openmw ms"
    echo "$line"
}

# What leaving each stage out changed, against the whole configurator.
ablation_table() { # ablation_table PHASE
    local phase=$1 name whole=() cells=() key value i
    local keys=(map_ms cpu_ms read_kb map_hwm_kb)
    for key in "${keys[@]}"; do whole+=("$(median "$phase.configurator" "$key")"); done
    echo "  medians, and in brackets the change against the whole configurator"
    printf '  %-16s %18s %18s %18s %20s\n' "" "map ms" "CPU ms" "read KiB" "peak at map KiB"
    for name in "${names[@]}"; do
        cells=()
        for i in "${!keys[@]}"; do
            value=$(median "$phase.$name" "${keys[$i]}")
            [[ $name == configurator ]] || value+=" ($(minus "$value" "${whole[$i]}"))"
            cells+=("$value")
        done
        printf '  %-16s %18s %18s %18s %20s\n' "$name" "${cells[@]}"
    done
}

phase() { # phase quiet|busy warm|cold
    local load=$1 cache=$2 phase=$1-$2 name
    echo
    echo "=== $load, $cache: $runs runs of each, taking turns"
    [[ $load == busy ]] && start_busy
    echo "  load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    run_phase "$phase" "$cache"
    echo "  load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
    stop_busy

    echo
    echo "start-up, $load, $cache: spawn to window mapped (ms)"
    table "$phase" map_ms
    echo "  medians: $(compare_line "$phase")"
    summary+=("  $(printf '%-12s' "$load, $cache") $(compare_line "$phase")")
    if [[ $mode == ablation ]]; then
        echo
        echo "each stage left out, $load, $cache"
        ablation_table "$phase"
        return
    fi
    echo
    echo "anti-aliasing list, $load, $cache: spawn to the end of the GPU probe child,"
    echo "after which the list is filled (ms)"
    table "$phase" child_ms $(configurators)
    echo
    echo "CPU time of the process's own threads until then (ms), $load, $cache: other"
    echo "load changes it far less than the wall time; the GPU-probe child's is not in it"
    table "$phase" cpu_ms
    echo
    echo "read from storage until then (KiB), $load, $cache"
    table "$phase" read_kb
    echo
    echo "memory, $load, $cache (medians, KiB)"
    printf '  %-16s %10s %10s %10s %10s %12s %10s\n' "" "peak map" "peak RSS" "RSS open" \
        "private" "wait4 maxrss" "close ms"
    for name in "${names[@]}"; do
        printf '  %-16s %10.0f %10.0f %10.0f %10.0f %12.0f %10s\n' "$name" \
            "$(median "$phase.$name" map_hwm_kb)" "$(median "$phase.$name" hwm_kb)" \
            "$(median "$phase.$name" rss_kb)" "$(median "$phase.$name" uss_kb)" \
            "$(median "$phase.$name" maxrss_kb)" "$(median "$phase.$name" close_ms)"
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
[[ $mode == ablation ]] && exit 0
cat <<'EOF'

  peak map is the process's own peak resident memory (VmHWM) when its
  window was mapped; peak RSS, RSS open and private are read from /proc
  half a second later. All leave out the GPU-probe child. wait4's maxrss
  is the larger of the process's own peak, including while it closes, and
  that of any child it reaped itself: a MiB or two above peak RSS is the
  closing, far above it is the probe child's peak. OpenMW's launcher is
  ended with SIGTERM rather than closed.
EOF

echo
echo "hardware probes on this display (bench/probe_timing)"
"$build/bench/probe_timing" | sed 's/^/  /'
