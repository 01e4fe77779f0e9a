#!/usr/bin/env bash
# Cross-builds a static, monolithic, release, Unicode wxWidgets 3.2 for
# Windows (x86_64-w64-mingw32) from Debian's own wxwidgets3.2 source package
# and caches the result, so the Windows build of the configurator needs
# nothing but Debian's archive.
#
#   WX_PREFIX=$(scripts/build-wx-windows.sh | tail -n1)
#
# The prefix is the last line on stdout; progress goes to stderr and the build
# noise to <cache>/wx-msw-build.log.  Cache root:
#   ${SKARVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvane}
# The install lands in <cache>/wx-msw-<wxversion>-<debrev>-<hash>, the hash
# covering the configure flags and the cross compiler.  A second run with the
# same inputs only prints that prefix.
#
# Pointing CMake at it (FindwxWidgets runs the cross wx-config):
#   cmake -S . -B build-win \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DCMAKE_FIND_ROOT_PATH="$WX_PREFIX" \
#     -DwxWidgets_CONFIG_EXECUTABLE="$WX_PREFIX/bin/wx-config" \
#     -DCMAKE_BUILD_TYPE=Release
# CMAKE_FIND_ROOT_PATH is required: FindwxWidgets checks each -l library of
# wx-config with find_library, which only looks inside the find roots.  It
# also lets find_package find bin/wx-config by itself; naming the executable
# keeps any other wx-config out.  If the prefix is moved, add
# -DwxWidgets_CONFIG_OPTIONS=--prefix=<new place>.
# The link must be static (the toolchain file passes -static) so that
# libstdc++, winpthread and zlib get linked in rather than wanted as DLLs.
#
# Environment: SKARVANE_CACHE (cache root), SKARVANE_JOBS (make -j, default
# nproc), SKARVANE_WX_REFRESH=1 (refresh the private apt lists now; they are
# refreshed anyway when older than a day).
set -euo pipefail

readonly SRC_PACKAGE=wxwidgets3.2
readonly HOST=x86_64-w64-mingw32

cache_root=${SKARVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/skarvane}
log=$cache_root/wx-msw-build.log
work=
stage=none
log_active=0

say() { printf 'build-wx-windows: %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

on_exit() {
    local rc=$?
    if [ "$rc" -ne 0 ] && [ "$stage" != none ]; then
        say "failed while: $stage (exit $rc)"
        if [ "$log_active" = 1 ] && [ -s "$log" ]; then
            say "last lines of $log:"
            tail -n 40 "$log" >&2 || true
        fi
        [ -n "$work" ] && [ -d "$work" ] && say "work folder left for a look: $work (removed by the next run)"
    fi
}
trap on_exit EXIT

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        die "need root to run: $*"
    fi
}

# --- tools -------------------------------------------------------------------
# Only what is missing gets installed, so a machine that already has it all
# never touches the system's apt lists.
stage="installing build tools"
case $cache_root in *[[:space:]]*) die "cache path must not contain spaces: $cache_root" ;; esac
mkdir -p "$cache_root"
needed=(g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev make xz-utils ca-certificates)
missing=()
for p in "${needed[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' \
        || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    say "installing ${missing[*]}"
    {
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends "${missing[@]}"
    } >>"$cache_root/wx-msw-tools.log" 2>&1 \
        || { tail -n 30 "$cache_root/wx-msw-tools.log" >&2; die "apt-get install failed"; }
fi

# The posix thread model gives std::thread and std::mutex; the win32 one in
# gcc 12 lacks them.  cmake/mingw-w64-x86_64.cmake makes the same choice.
if command -v "$HOST-g++-posix" >/dev/null 2>&1; then
    CC=$HOST-gcc-posix CXX=$HOST-g++-posix
else
    CC=$HOST-gcc CXX=$HOST-g++
fi
command -v "$CXX" >/dev/null 2>&1 || die "$CXX not found"

# One lock per cache: a second concurrent run waits and then finds the result.
exec 9>"$cache_root/wx-msw.lock"
flock 9

# --- private apt configuration ------------------------------------------------
# deb-src entries mirroring the system's own Debian archive and suites, with
# their own lists and cache, so /etc/apt and /var/lib/apt stay as they are.
stage="setting up the private apt configuration"
aptdir=$cache_root/apt
mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial"

codename=$( . /etc/os-release && printf '%s' "${VERSION_CODENAME:-}" )
[ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"

# Prints "uri|suite|components|signed-by" for every enabled binary entry, from
# both the one-line and the deb822 formats.
system_entries() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$f" ] || continue
        awk '
            { sub(/#.*/, "") }
            $1 != "deb" { next }
            {
                i = 2; sb = ""
                if ($i ~ /^\[/) {
                    # options: [ a=b c=d ], possibly split over fields
                    opts = ""
                    while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
                    gsub(/[\[\]]/, "", opts)
                    n = split(opts, o, " ")
                    for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) sb = substr(o[k], 11)
                }
                uri = $i; suite = $(i + 1); comps = ""
                for (k = i + 2; k <= NF; k++) comps = comps (comps == "" ? "" : " ") $k
                print uri "|" suite "|" comps "|" sb
            }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -r "$f" ] || continue
        awk '
            function flush(   nu, ns, a, b, u, s) {
                if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                    nu = split(uris, a, " "); ns = split(suites, b, " ")
                    for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++)
                        print a[u] "|" b[s] "|" comps "|" (sb ~ /^[^ ]+$/ ? sb : "")
                }
                types = uris = suites = comps = sb = field = ""; enabled = "yes"
            }
            BEGIN { enabled = "yes" }
            /^#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ {
                # continuation line; only a one-line Signed-By is carried over
                v = $0; sub(/^[ \t]+/, "", v)
                if (field == "signed-by") sb = sb " " v
                else if (field == "uris") uris = uris " " v
                else if (field == "suites") suites = suites " " v
                else if (field == "components") comps = comps " " v
                else if (field == "types") types = types " " v
                next
            }
            {
                field = tolower(substr($0, 1, index($0, ":") - 1))
                v = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", v); sub(/[ \t]+$/, "", v)
                if (field == "types") types = v
                else if (field == "uris") uris = v
                else if (field == "suites") suites = v
                else if (field == "components") comps = v
                else if (field == "signed-by") sb = v
                else if (field == "enabled") enabled = v
            }
            END { flush() }' "$f"
    done
}

# Only the release's own suites: third-party repositories rarely carry
# sources, and backports would bring another wx than the system has.
new_list=$(
    system_entries | while IFS='|' read -r uri suite comps sb; do
        case $suite in
            "$codename" | "$codename"-updates | "$codename"-security | "$codename"/updates) ;;
            *) continue ;;
        esac
        [ -n "$comps" ] || continue
        printf 'deb-src %s%s %s %s\n' "${sb:+[signed-by=$sb] }" "$uri" "$suite" "$comps"
    done | awk '!seen[$0]++'
)
[ -n "$new_list" ] || new_list="deb-src http://deb.debian.org/debian $codename main"
if [ "$(cat "$aptdir/sources.list" 2>/dev/null)" != "$new_list" ]; then
    printf '%s\n' "$new_list" >"$aptdir/sources.list"
    rm -f "$aptdir/lists/"*_Sources* "$aptdir/lists/"*Release* "$aptdir/last-update"
fi

apt_opts=(
    -o "Dir::Etc::SourceList=$aptdir/sources.list"
    -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$aptdir/lists"
    -o "Dir::Cache=$aptdir/cache"
    -o Acquire::Languages=none
    -o APT::Get::List-Cleanup=true
)
# apt drops to _apt for downloads, and _apt cannot write into root's cache.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

have_lists() { compgen -G "$aptdir/lists/*_Sources*" >/dev/null; }
# Refresh daily so a new Debian revision is picked up, but never make a cached
# run depend on the network.
stamp=$aptdir/last-update
if [ "${SKARVANE_WX_REFRESH:-0}" = 1 ] || ! have_lists || [ ! -f "$stamp" ] \
   || [ -n "$(find "$stamp" -mmin +1440 2>/dev/null)" ]; then
    stage="refreshing the private apt lists"
    say "$stage"
    if apt-get "${apt_opts[@]}" update >"$aptdir/update.log" 2>&1; then
        touch "$stamp"
    elif have_lists; then
        say "warning: apt-get update failed (see $aptdir/update.log); using the lists from before"
    else
        cat "$aptdir/update.log" >&2
        die "could not fetch the source index"
    fi
fi

stage="looking up $SRC_PACKAGE"
version=
while read -r v; do
    if [ -z "$version" ] || dpkg --compare-versions "$v" gt "$version"; then version=$v; fi
done < <(apt-cache "${apt_opts[@]}" showsrc "$SRC_PACKAGE" 2>/dev/null \
         | awk -v p="$SRC_PACKAGE" '/^Package: /{ok = ($2 == p)} ok && /^Version: /{print $2}')
[ -n "$version" ] || die "no source package $SRC_PACKAGE in $aptdir/sources.list"

nover=${version#*:}           # 3.2.2+dfsg-2
upstream=${nover%-*}          # 3.2.2+dfsg
debrev=${nover##*-}           # 2
short_upstream=${upstream%%[+~]*}

# --- configuration ------------------------------------------------------------
# Base + core only, as one static library.  The Debian source ships without
# the bundled png/jpeg/tiff/expat; BMP and ICO are wx's own, zlib comes from
# libz-mingw-w64-dev and the regex engine from the bundled PCRE2.
configure_flags=(
    --host="$HOST"
    # explicit, so that a wine binfmt handler cannot make configure think
    # it is not cross-compiling
    --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE 2>/dev/null)"
    --with-msw
    --disable-shared
    --enable-monolithic
    --enable-unicode
    # also wxDEBUG_LEVEL=0: no assert dialogs in front of users
    --disable-debug
    --enable-optimise
    --disable-tests
    --without-subdirs
    --disable-dependency-tracking
    --with-zlib=sys
    --with-regex=builtin
    --without-libpng
    --without-libjpeg
    --without-libtiff
    --without-expat
    --without-liblzma
    --without-libcurl
    --without-libmspack
    --without-opengl
    --without-sdl
    --without-nanosvg
    --disable-svg
    --disable-webview
    --disable-webviewie
    --disable-webviewedge
    --disable-webrequest
    --disable-html
    --disable-htmlhelp
    --disable-mshtmlhelp
    --disable-help
    --disable-xrc
    --disable-aui
    --disable-richtext
    --disable-propgrid
    --disable-ribbon
    --disable-stc
    --disable-mediactrl
    --disable-sound
    --disable-debugreport
    --disable-sockets
    --disable-ipv6
    --disable-protocols
    --disable-url
    --disable-fs_inet
    --disable-joystick
    --disable-secretstore
    --disable-spellcheck
    --disable-glcanvasegl
    "CC=$CC"
    "CXX=$CXX"
    "CFLAGS=-O2"
    "CXXFLAGS=-O2"
)

compiler_id() {
    local bin pkg
    "$CXX" --version | head -n1
    for bin in "$CC" "$CXX"; do
        bin=$(readlink -f "$(command -v "$bin")")
        pkg=$(dpkg-query -S "$bin" 2>/dev/null | head -n1 | cut -d: -f1) || true
        [ -n "$pkg" ] && dpkg-query -W -f='${Package} ${Version}\n' "$pkg" 2>/dev/null || true
    done
    # headers and import libraries are part of what was compiled against
    dpkg-query -W -f='${Package} ${Version}\n' mingw-w64-x86-64-dev libz-mingw-w64-dev 2>/dev/null || true
}

hash=$( { printf '%s\n' "$version" "${configure_flags[@]}"; compiler_id; } \
        | sha256sum | cut -c1-8 )
key=$short_upstream-$debrev-$hash
prefix=$cache_root/wx-msw-$key
marker=$prefix/.skarvane-wx-complete

if [ -f "$marker" ]; then
    stage=none
    printf '%s\n' "$prefix"
    exit 0
fi

# --- build ------------------------------------------------------------------------
# Anything left from an interrupted run is of no use: the lock says no other
# run is using it.
rm -rf "$prefix" "$prefix.tmp" "$cache_root"/wx-msw-work.*
work=$(mktemp -d "$cache_root/wx-msw-work.XXXXXX")
: >"$log"
log_active=1
{
    echo "== $(date -u '+%Y-%m-%dT%H:%M:%SZ') $SRC_PACKAGE $version -> $prefix"
    echo "== compiler:"; compiler_id
    echo "== sources.list:"; cat "$aptdir/sources.list"
} >>"$log"
say "building wxWidgets $version for $HOST into $prefix (log: $log)"
start=$(date +%s)

# Downloads stay in the cache, so a failed build does not fetch them again
# (apt checks the hashes of what is already there).
stage="downloading $SRC_PACKAGE $version"
say "$stage"
srcdir=$cache_root/wx-source
mkdir -p "$srcdir"
find "$srcdir" -maxdepth 1 -type f ! -name "${SRC_PACKAGE}_${upstream}*" -delete
(cd "$srcdir" && apt-get "${apt_opts[@]}" source --download-only "$SRC_PACKAGE=$version") >>"$log" 2>&1

stage="unpacking $SRC_PACKAGE $version"
say "$stage"
dpkg-source -x "$srcdir/${SRC_PACKAGE}_${nover}.dsc" "$work/wx" >>"$log" 2>&1

stage="configuring"
say "$stage"
mkdir -p "$work/build"
(cd "$work/build" && ../wx/configure --prefix="$prefix" "${configure_flags[@]}") >>"$log" 2>&1

jobs=${SKARVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
stage="compiling (make -j$jobs)"
say "$stage"
make -C "$work/build" -j"$jobs" >>"$log" 2>&1

# Installed through DESTDIR so wx-config keeps the final prefix, then moved
# into place in two renames; the marker is written last.
stage="installing"
say "$stage"
make -C "$work/build" install DESTDIR="$work/dest" >>"$log" 2>&1
mv "$work/dest$prefix" "$prefix.tmp"
# A relative link keeps bin/wx-config working if the cache is moved (then
# with --prefix=<new place>).
wxcfg=$(basename "$(readlink "$prefix.tmp/bin/wx-config")")
[ -f "$prefix.tmp/lib/wx/config/$wxcfg" ] || die "no wx-config was installed"
ln -sfn "../lib/wx/config/$wxcfg" "$prefix.tmp/bin/wx-config"
printf '%s\n' "$version" "${configure_flags[@]}" >"$prefix.tmp/build-flags.txt"
mv "$prefix.tmp" "$prefix"
{ date -u '+%Y-%m-%dT%H:%M:%SZ'; echo "$version"; } >"$marker"

stage="cleaning up"
rm -rf "$work"
work=
stage=none
say "done in $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s"
printf '%s\n' "$prefix"
