# Sourced by the build and test scripts: configures and builds one CMake
# tree quietly, showing the log only when something fails and the
# compiler's warnings otherwise.
#
#   build_tree <source folder> <build folder> <what, for the failure message> \
#              [cmake arguments...]
#
# Jobs: SKARVANE_JOBS, or one per core.
build_tree() {
    local source=$1 folder=$2 what=$3
    shift 3
    mkdir -p "$folder"
    if ! { cmake -S "$source" -B "$folder" "$@" &&
           cmake --build "$folder" -j"${SKARVANE_JOBS:-$(nproc)}"; } >"$folder/build.log" 2>&1; then
        tail -n 60 "$folder/build.log"
        echo "$what build failed; the whole log is $folder/build.log" >&2
        exit 1
    fi
    grep -i 'warning:' "$folder/build.log" || true
}
