#!/usr/bin/env bash
# Builds the libraries the Windows programs link, once, from Debian's own source packages:
# Qt base, OpenSSL and Mosquitto's client library, cross-built with
# mingw-w64 (64-bit, POSIX threads) into a cache outside the checkout whose name comes from
# their versions. A second run with the same versions finds the cache and does nothing.
#
# The sources come through apt with a private configuration (its own source list, index and
# cache), so the machine's apt setup is never changed; apt checks every file it downloads
# against the signed index and dpkg-source checks the tarballs against the .dsc, Debian's
# patches applied. Qt's sources must be the version of the installed qt6-*-dev packages: the
# cross build runs this machine's moc, rcc and uic (QT_HOST_PATH=/usr).
#
# Usage: scripts/windows/build-deps.sh [--jobs N] [--only NAME,...] [--pin NAME=VERSION]
#                                     [--refresh] [--keep-build] [--print-dir] [--help]
set -euo pipefail

script_dir=$(cd "$(dirname "$0")" && pwd)

# Bumped whenever the way a dependency is built changes, so that a cache built the old way is
# not taken for the new one (it is part of the cache's name).
readonly RECIPE_REVISION=1
# Seconds between the lines that say how far a long build has come.
readonly PROGRESS_SECONDS=60
# Lines of a failed step's log shown on the terminal (the whole log stays on disk).
readonly FAILED_LOG_LINES=40
readonly MINGW_TRIPLE=x86_64-w64-mingw32
# Where this machine's Qt keeps the CMake packages of its host tools.
readonly HOST_QT_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
# Where the Windows OpenSSL looks for openssl.cnf, engines and providers. By default OpenSSL
# compiles its install prefix in, which on Windows is a folder like C:\home\USER\.cache\...
# that any user may create, and a planted openssl.cnf there could load code into our programs.
# Program Files is writable by administrators only.
readonly WINDOWS_OPENSSLDIR="C:/Program Files/Common Files/SSL"
readonly WINDOWS_OPENSSL_LIBDIR="C:/Program Files/OpenSSL/lib"

# The dependencies, in the order each chain builds them. Chains run side by side; a chain builds
# its members one after the other.
#   name (= Debian source package) | version | chain | needs | prefix | build | licence files
# version: "installed:PKG" takes the version of the installed Debian package PKG (Qt's host
# tools must match), "newest" the newest in the source index of this Debian release.
# needs: what it is built against; prefix: its folder in the cache; build: the function that
# configures, builds and installs it; licence files: copied from its sources into licenses/.
readonly DEPS_TABLE="
qt6-base       | installed:qt6-base-dev       | qt  | -         | qt        | build_qt_base   | LICENSES
openssl        | newest                       | tls | -         | openssl   | build_openssl   | LICENSE.txt
mosquitto      | newest                       | tls | openssl   | mosquitto | build_mosquitto | LICENSE.txt epl-v20 edl-v10 NOTICE.md
"
# Job slots a chain takes while another chain is running too; the qt chain takes the rest.
declare -A CHAIN_SHARE=([tls]=1)

# Debian packages this script uses: the cross compilers, the build tools, the Linux Qt whose
# host tools the Qt build runs (and whose versions it builds), apt's keys and dpkg-source.
readonly HOST_PACKAGES=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev
    cmake ninja-build make perl dpkg-dev patch xz-utils debian-archive-keyring procps
    qt6-base-dev qt6-base-dev-tools
)

declare -a DEP_NAMES=()
declare -A DEP_VERSION_RULE=() DEP_CHAIN=() DEP_NEEDS=() DEP_PREFIX=() DEP_BUILD=() DEP_LICENCES=()
declare -A DEP_VERSION=() PINNED=() WANTED=()

say() { printf '%s\n' "$*" >&3; }
step() { printf '[%s] %s\n' "$1" "$2" >&3; }
fail() {
    printf 'build-deps: %s\n' "$*" >&2
    exit 1
}

usage() {
    cat <<EOF
Usage: $0 [options]

Cross-builds Qt (qt6-base), OpenSSL and libmosquitto for 64-bit
Windows from Debian's source packages into a cache named after their versions, under
\${NIVO_WINDOWS_DEPS:-~/.cache/nivo-windows-deps}. Does nothing when that cache is complete.

  --jobs N           parallel compile jobs in all (default: \$NIVO_WINDOWS_DEPS_JOBS or nproc)
  --only NAME,...    build only these (and what they are built against): $(dep_names_joined)
  --pin NAME=VERSION take this Debian version of openssl or mosquitto instead of the newest
  --refresh          download the source index again (to pick up Debian's updates)
  --keep-build       keep the source and build folders (deleted after each install otherwise)
  --print-dir        print the cache folder for these versions and stop
EOF
}

dep_names_joined() {
    local IFS=,
    echo "${DEP_NAMES[*]}"
}

trim() {
    local s=$1
    s=${s#"${s%%[![:space:]]*}"}
    echo "${s%"${s##*[![:space:]]}"}"
}

read_table() {
    local line name rule chain needs prefix build licences
    while IFS= read -r line; do
        [[ -z ${line// /} ]] && continue
        IFS='|' read -r name rule chain needs prefix build licences <<<"$line"
        name=$(trim "$name")
        DEP_NAMES+=("$name")
        DEP_VERSION_RULE[$name]=$(trim "$rule")
        DEP_CHAIN[$name]=$(trim "$chain")
        DEP_NEEDS[$name]=$(trim "$needs")
        DEP_PREFIX[$name]=$(trim "$prefix")
        DEP_BUILD[$name]=$(trim "$build")
        DEP_LICENCES[$name]=$(trim "$licences")
    done <<<"$DEPS_TABLE"
}

is_dep() {
    [[ -n ${DEP_CHAIN[$1]+set} ]]
}

parse_args() {
    jobs=${NIVO_WINDOWS_DEPS_JOBS:-$(nproc)}
    only=""
    refresh=false
    keep_build=false
    print_dir=false
    while [[ $# -gt 0 ]]; do
        case "$1" in
            --jobs) jobs=${2:?--jobs needs a number}; shift ;;
            --only) only=${2:?--only needs names}; shift ;;
            --pin) pin "${2:?--pin needs NAME=VERSION}"; shift ;;
            --refresh) refresh=true ;;
            --keep-build) keep_build=true ;;
            --print-dir) print_dir=true ;;
            -h | --help) usage; exit 0 ;;
            *) usage >&2; fail "unknown option '$1'" ;;
        esac
        shift
    done
    [[ $jobs =~ ^[1-9][0-9]*$ ]] || fail "--jobs wants a whole number above 0, not '$jobs'"
    choose_wanted
}

pin() {
    local name=${1%%=*} version=${1#*=}
    is_dep "$name" || fail "--pin: no dependency named '$name' (there are: $(dep_names_joined))"
    [[ $1 == *=* && -n $version ]] || fail "--pin wants NAME=VERSION, not '$1'"
    [[ ${DEP_VERSION_RULE[$name]} == newest ]] ||
        fail "--pin: $name must be the version of the installed ${DEP_VERSION_RULE[$name]#installed:}"
    PINNED[$name]=$version
}

# Marks the dependencies to build: all, or those named with --only and what they need.
choose_wanted() {
    local name names
    if [[ -z $only ]]; then
        for name in "${DEP_NAMES[@]}"; do WANTED[$name]=1; done
        return
    fi
    IFS=, read -r -a names <<<"$only"
    for name in "${names[@]}"; do
        is_dep "$name" || fail "--only: no dependency named '$name' (there are: $(dep_names_joined))"
        WANTED[$name]=1
        [[ ${DEP_NEEDS[$name]} == - ]] || WANTED[${DEP_NEEDS[$name]}]=1
    done
}

install_host_packages() {
    local p missing=()
    for p in "${HOST_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return
    local as_root=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null 2>&1 ||
            fail "needs the Debian packages ${missing[*]}:" \
                "as root, run 'apt-get install ${missing[*]}', then run this again"
        as_root=(sudo)
    fi
    say "Installing: ${missing[*]}"
    # env after sudo: sudo does not pass the caller's environment on
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# --- the private apt configuration ------------------------------------------------------------

apt_private() {
    local tool=$1
    shift
    "$tool" -o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=- \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" "$@"
}

# The deb-src entries: the machine's own Debian entries (URIs, suites of this release,
# components, keys), read from its sources at run time, as one-line source entries. Options
# that would weaken the signature check (trusted=yes and the like) are not carried over.
write_source_list() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || fail "cannot tell this Debian's release name from /etc/os-release"
    local files=()
    [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
    shopt -s nullglob
    files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    awk -v codename="$codename" -f "$script_dir/deb-src-entries.awk" "${files[@]}" >"$apt_dir/sources.list"
    [[ -s $apt_dir/sources.list ]] ||
        fail "found no entry for Debian $codename in /etc/apt/sources.list or /etc/apt/sources.list.d"
}

update_index() {
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    write_source_list
    say "Reading Debian's source index (private apt configuration in $apt_dir)"
    apt_private apt-get update -qq >"$apt_dir/update.log" 2>&1 ||
        fail "apt-get update of the source index failed: $(tail -n 5 "$apt_dir/update.log")"
    index_fresh=true
}

index_ready() {
    compgen -G "$apt_dir/lists/*Sources*" >/dev/null
}

source_versions() {
    apt_private apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }'
}

newest_of() {
    local newest="" v
    for v in "$@"; do
        if [[ -z $newest ]] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
    done
    echo "$newest"
}

# --- versions and the cache's name ------------------------------------------------------------

installed_source_version() {
    local name=$1 pkg=$2 src version
    read -r src version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$pkg" 2>/dev/null) ||
        fail "$pkg is not installed"
    [[ $src == "$name" ]] || fail "$pkg is built from $src, not $name"
    echo "$version"
}

resolve_versions() {
    local name rule
    for name in "${DEP_NAMES[@]}"; do
        rule=${DEP_VERSION_RULE[$name]}
        if [[ $rule == installed:* ]]; then
            DEP_VERSION[$name]=$(installed_source_version "$name" "${rule#installed:}")
        elif [[ -n ${PINNED[$name]:-} ]]; then
            DEP_VERSION[$name]=${PINNED[$name]}
        else
            index_ready || update_index
            local versions
            mapfile -t versions < <(source_versions "$name")
            [[ ${#versions[@]} -gt 0 ]] || fail "Debian's source index has no $name"
            DEP_VERSION[$name]=$(newest_of "${versions[@]}")
        fi
    done
}

upstream_version() {
    local v=${1#*:}
    v=${v%-*}
    echo "${v%%+*}"
}

# The cache's folder: the upstream versions to read, and a hash of every full Debian version
# and the recipe revision, so that any change of them is another folder.
cache_name() {
    local name key=""
    for name in "${DEP_NAMES[@]}"; do key+="$name=${DEP_VERSION[$name]} "; done
    key+="recipe=$RECIPE_REVISION"
    local hash
    hash=$(printf '%s' "$key" | sha256sum | cut -c1-8)
    local qt openssl mosquitto
    qt=$(upstream_version "${DEP_VERSION[qt6-base]}")
    openssl=$(upstream_version "${DEP_VERSION[openssl]}")
    mosquitto=$(upstream_version "${DEP_VERSION[mosquitto]}")
    echo "qt$qt-openssl$openssl-mosquitto$mosquitto-$hash"
}

# --- one dependency ---------------------------------------------------------------------------

is_built() {
    [[ -f $cache/.built/$1 ]]
}

# Downloads the source package (apt checks it against the signed index) and unpacks it with
# Debian's patches applied, then ours from patches/<name>/.
fetch_source() {
    local name=$1 dir=$2 version=${DEP_VERSION[$1]}
    rm -rf "$dir"
    mkdir -p "$dir/download"
    step "$name" "fetching Debian's source package $name $version"
    if ! (cd "$dir/download" && apt_private apt-get source --download-only --only-source -qq "$name=$version"); then
        index_fresh_or_update
        (cd "$dir/download" && apt_private apt-get source --download-only --only-source -qq "$name=$version")
    fi
    local dsc
    dsc=$(ls "$dir"/download/*.dsc)
    dpkg-source -x "$dsc" "$dir/source" >/dev/null
    local patch
    shopt -s nullglob
    for patch in "$script_dir/patches/$name"/*.patch; do
        step "$name" "applying $(basename "$patch")"
        patch -d "$dir/source" -p1 --forward --batch --quiet <"$patch"
    done
    shopt -u nullglob
}

# A download that fails with an old index (Debian replaced the file) is tried once more after
# reading the index again.
index_fresh_or_update() {
    [[ ${index_fresh:-false} == true ]] && return 1
    update_index
}

copy_licences() {
    local name=$1 src=$2 file
    local dest="$cache/licenses/$name"
    mkdir -p "$dest"
    cp "$src/debian/copyright" "$dest/debian-copyright"
    for file in ${DEP_LICENCES[$name]}; do
        if [[ -e $src/$file ]]; then
            cp -r "$src/$file" "$dest/"
        else
            step "$name" "WARNING: no licence file $file in its sources"
        fi
    done
}

# Prints, every PROGRESS_SECONDS while the build runs, the last progress line of its log
# ("[1234/5678]" from ninja). Ends by itself when the chain that started it has ended.
watch_progress() {
    local name=$1 log=$2 owner=$3 started=$SECONDS last
    while kill -0 "$owner" 2>/dev/null; do
        sleep "$PROGRESS_SECONDS"
        last=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
        step "$name" "building ${last:+$last }after $(((SECONDS - started) / 60)) min"
    done
}

with_progress() {
    local name=$1 log=$2
    shift 2
    watch_progress "$name" "$log" "$BASHPID" &
    local watcher=$!
    local status=0
    "$@" || status=$?
    kill "$watcher" 2>/dev/null || true
    return "$status"
}

# Job slots for a step of a chain: all of them when it runs alone; while other chains run, a
# chain with a share in CHAIN_SHARE takes that share and the others take what is left.
jobs_now() {
    local own=$1 f chain others=() n=$jobs
    for f in "$work"/running-*; do
        chain=${f##*/running-}
        [[ -e $f && $chain != "$own" ]] && others+=("$chain")
    done
    if [[ ${#others[@]} -eq 0 ]]; then
        echo "$jobs"
        return
    fi
    if [[ -n ${CHAIN_SHARE[$own]:-} ]]; then
        echo "${CHAIN_SHARE[$own]}"
        return
    fi
    for chain in "${others[@]}"; do n=$((n - ${CHAIN_SHARE[$chain]:-0})); done
    echo $((n < 1 ? 1 : n))
}

build_qt_base() {
    local name=$1 src=$2 build=$3 prefix=$4 n
    step "$name" "configuring"
    cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cache/deps-toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_QT_CMAKE_DIR" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        `# Debian's tarball leaves out src/3rdparty/wintab, which tablet events need` \
        -DFEATURE_tabletevent=OFF \
        `# 6.4's Windows platform plugin does not compile with OpenGL off` \
        -DFEATURE_opengl_desktop=ON \
        `# TLS in the programs goes through libmosquitto; Qt keeps its Schannel backend` \
        -DFEATURE_openssl=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
    n=$(jobs_now qt)
    step "$name" "building with $n jobs"
    with_progress "$name" "$log" cmake --build "$build" --parallel "$n"
    step "$name" "installing"
    cmake --install "$build"
}

build_openssl() {
    local name=$1 src=$2 build=$3 prefix=$4 n
    local search_paths=(OPENSSLDIR="$WINDOWS_OPENSSLDIR" ENGINESDIR="$WINDOWS_OPENSSL_LIBDIR/engines-3"
        MODULESDIR="$WINDOWS_OPENSSL_LIBDIR/ossl-modules")
    step "$name" "configuring"
    mkdir -p "$build"
    # CC is put after the cross prefix: x86_64-w64-mingw32-gcc-posix.
    (cd "$build" && "$src/Configure" mingw64 shared no-tests \
        --cross-compile-prefix="$MINGW_TRIPLE-" CC=gcc-posix CXX=g++-posix \
        --prefix="$prefix" --libdir=lib)
    n=$(jobs_now tls)
    step "$name" "building the libraries with $n jobs"
    make -C "$build" -j"$n" build_libs "${search_paths[@]}"
    step "$name" "installing"
    make -C "$build" install_dev "${search_paths[@]}"
}

build_mosquitto() {
    local name=$1 src=$2 build=$3 prefix=$4 n
    step "$name" "configuring (client library only)"
    cmake -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$cache/deps-toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
        -DWITH_BROKER=OFF -DWITH_CLIENTS=OFF -DWITH_APPS=OFF -DWITH_PLUGINS=OFF \
        -DDOCUMENTATION=OFF -DWITH_CJSON=OFF -DWITH_LIB_CPP=OFF -DWITH_STATIC_LIBRARIES=OFF \
        -DWITH_TLS=ON -DWITH_THREADING=ON \
        -DOPENSSL_ROOT_DIR="$cache/${DEP_PREFIX[openssl]}"
    n=$(jobs_now tls)
    step "$name" "building with $n jobs"
    cmake --build "$build" --parallel "$n"
    step "$name" "installing"
    cmake --install "$build"
}

# Builds and installs one dependency from its fetched sources, timing it (wall, user and
# system CPU seconds into $cache/.built/NAME, which also marks it done).
build_one() {
    local name=$1
    local dir="$work/$name"
    log="$work/$name.log"
    local TIMEFORMAT='%R %U %S'
    { time build_steps "$name" "$dir" >>"$log" 2>&1; } 2>"$work/$name.time"
    mkdir -p "$cache/.built"
    mv "$work/$name.time" "$cache/.built/$name"
    [[ $keep_build == true ]] || rm -rf "$dir"
    step "$name" "done in $(format_times "$(cat "$cache/.built/$name")")"
}

build_steps() {
    local name=$1 dir=$2
    "${DEP_BUILD[$name]}" "$name" "$dir/source" "$dir/build" "$cache/${DEP_PREFIX[$name]}"
    copy_licences "$name" "$dir/source"
}

# Fetches every source package to build before building any, so that a missing one stops the
# run at once rather than after an hour of compiling.
fetch_all() {
    local name
    for name in "${DEP_NAMES[@]}"; do
        if [[ -z ${WANTED[$name]:-} ]] || is_built "$name"; then continue; fi
        local log="$work/$name.log"
        : >"$log"
        step "$name" "log: $log"
        # In the background and then waited for, because errexit does not act inside a function
        # called as the condition of an if.
        fetch_source "$name" "$work/$name" >>"$log" 2>&1 &
        local status=0
        wait $! || status=$?
        if [[ $status -ne 0 ]]; then
            tail -n "$FAILED_LOG_LINES" "$log" | sed 's/^/    /' >&2
            fail "$name: could not fetch Debian's source package $name ${DEP_VERSION[$name]} (apt says why above)"
        fi
    done
}

format_times() {
    local wall user sys
    read -r wall user sys <<<"$1"
    awk -v w="$wall" -v u="$user" -v s="$sys" \
        'BEGIN { printf "%d min %02d s wall, %.1f CPU-min", w / 60, w % 60, (u + s) / 60 }'
}

# --- the chains -------------------------------------------------------------------------------

chain_members() {
    local chain=$1 name
    for name in "${DEP_NAMES[@]}"; do
        [[ ${DEP_CHAIN[$name]} == "$chain" && -n ${WANTED[$name]:-} ]] && ! is_built "$name" && echo "$name"
    done
    return 0
}

run_chain() {
    local chain=$1 name
    touch "$work/running-$chain"
    for name in $(chain_members "$chain"); do
        current=$name
        build_one "$name"
    done
    current=""
}

# Runs when a chain's subshell ends: on failure, says which dependency failed and shows the end
# of its log, on the script's standard error (fd 4): the failure may come while a step's own
# output is redirected.
chain_ended() {
    local status=$1 chain=$2
    rm -f "$work/running-$chain"
    [[ $status -eq 0 || -z ${current:-} ]] && return
    {
        echo "[$current] FAILED (exit status $status); the end of $work/$current.log:"
        tail -n "$FAILED_LOG_LINES" "$work/$current.log" 2>/dev/null | sed 's/^/    /'
    } >&4
}

declare -a chain_pids=()

kill_tree() {
    local pid=$1 child
    for child in $(pgrep -P "$pid" || true); do kill_tree "$child"; done
    kill "$pid" 2>/dev/null || true
}

stop_chains() {
    local pid
    for pid in "${chain_pids[@]}"; do kill_tree "$pid"; done
}

forget_chain() {
    local pid left=()
    for pid in "${chain_pids[@]}"; do [[ $pid == "$1" ]] || left+=("$pid"); done
    chain_pids=("${left[@]}")
}

run_chains() {
    local chain chains=()
    for name in "${DEP_NAMES[@]}"; do
        [[ " ${chains[*]} " == *" ${DEP_CHAIN[$name]} "* ]] || chains+=("${DEP_CHAIN[$name]}")
    done
    for chain in "${chains[@]}"; do
        [[ -n $(chain_members "$chain") ]] || continue
        touch "$work/running-$chain"
        (
            trap 'chain_ended $? '"$chain" EXIT
            run_chain "$chain"
        ) &
        chain_pids+=($!)
    done
    trap 'stop_chains; say "Stopped."; exit 130' INT TERM
    local pid status failed=0
    while [[ ${#chain_pids[@]} -gt 0 ]]; do
        status=0
        wait -n -p pid "${chain_pids[@]}" || status=$?
        forget_chain "$pid"
        if [[ $status -ne 0 ]]; then
            failed=1
            stop_chains
        fi
    done
    trap - INT TERM
    [[ $failed -eq 0 ]] || fail "a dependency failed to build (above); the cache $cache is not complete"
}

# --- the cache --------------------------------------------------------------------------------

all_wanted_built() {
    local name
    for name in "${DEP_NAMES[@]}"; do
        [[ -z ${WANTED[$name]:-} ]] || is_built "$name" || return 1
    done
}

all_built() {
    local name
    for name in "${DEP_NAMES[@]}"; do is_built "$name" || return 1; done
}

prepare_cache() {
    mkdir -p "$cache" "$work"
    rm -f "$work"/running-*
    cp "$script_dir/deps-toolchain.cmake" "$cache/deps-toolchain.cmake"
    local name
    {
        echo "# Debian source packages cross-built for x86_64-w64-mingw32 (recipe $RECIPE_REVISION)"
        for name in "${DEP_NAMES[@]}"; do echo "$name ${DEP_VERSION[$name]}"; done
    } >"$cache/versions.txt"
}

print_summary() {
    local name cpu=0 w u s
    say ""
    say "Build times (wall, CPU):"
    for name in "${DEP_NAMES[@]}"; do
        is_built "$name" || continue
        read -r w u s <"$cache/.built/$name"
        say "  $(printf '%-15s' "$name") $(format_times "$w $u $s")"
        cpu=$(awk -v a="$cpu" -v u="$u" -v s="$s" 'BEGIN { print a + u + s }')
    done
    say "  all, side by side: $(format_times "$1 $cpu 0")"
    say "Cache: $cache ($(du -sh "$cache" | cut -f1))"
}

main() {
    exec 3>&1 4>&2
    read_table
    parse_args "$@"
    # With --print-dir, standard output carries the folder alone.
    [[ $print_dir == true ]] && exec 3>&2
    install_host_packages
    local root=${NIVO_WINDOWS_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/nivo-windows-deps}
    apt_dir="$root/apt"
    [[ $refresh == true ]] && update_index
    resolve_versions
    cache="$root/$(cache_name)"
    work="$root/work/$(basename "$cache")"
    if [[ $print_dir == true ]]; then
        echo "$cache"
        return
    fi
    if all_wanted_built; then
        say "Windows dependencies up to date, nothing to do: $cache"
        return
    fi
    local name
    for name in "${DEP_NAMES[@]}"; do say "  $(printf '%-15s' "$name") ${DEP_VERSION[$name]}"; done
    say "Building into $cache with at most $jobs jobs"
    local started=$SECONDS
    prepare_cache
    index_ready || update_index
    fetch_all
    run_chains
    all_built && touch "$cache/complete"
    print_summary $((SECONDS - started))
}

main "$@"
