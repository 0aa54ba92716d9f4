#!/usr/bin/env bash
# Copies beside Windows programs every DLL they load that Windows does not bring: read from the
# programs' import tables (objdump -p), and from those of the DLLs found, until nothing new is
# imported. A DLL is looked for in the given folders in order; one found in none of them must be
# Windows' own, an API set (api-ms-win-..., resolved by the loader) or a system DLL that mingw-w64
# has an import library for, or the run fails, naming it and who imports it.
#
# Usage: deploy-runtime.sh DEST DIR... -- FILE...
#   DEST  the folder the DLLs go to (beside the programs)
#   DIR   folders to take DLLs from (the Qt, OpenSSL and Mosquitto DLLs, the MinGW runtime)
#   FILE  the programs and plugins whose imports to follow
# Prints the DLLs copied, one a line.
set -euo pipefail

readonly MINGW_TRIPLE=x86_64-w64-mingw32
readonly OBJDUMP=$MINGW_TRIPLE-objdump
# mingw-w64's import libraries of Windows' own DLLs: lib<name>.a for <name>.dll.
readonly SYSTEM_IMPORT_LIBS=/usr/$MINGW_TRIPLE/lib

fail() {
    echo "deploy-runtime: $*" >&2
    exit 1
}

[[ $# -ge 3 ]] || fail "usage: $0 DEST DIR... -- FILE..."
dest=$1
shift
dirs=()
while [[ $# -gt 0 && $1 != -- ]]; do
    dirs+=("$1")
    shift
done
[[ ${1:-} == -- ]] || fail "no -- before the files"
shift
[[ $# -gt 0 ]] || fail "no files to follow"
[[ -d $dest ]] || fail "no folder $dest"

# Every DLL in the folders, by its lower-case name; the first folder that has a name wins.
declare -A found=()
for dir in "${dirs[@]}"; do
    [[ -d $dir ]] || fail "no folder $dir"
    while IFS= read -r -d '' file; do
        name=$(basename "$file")
        name=${name,,}
        [[ -n ${found[$name]:-} ]] || found[$name]=$file
    done < <(find "$dir" -maxdepth 1 -iname '*.dll' -print0)
done

imports() {  # file
    "$OBJDUMP" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'
}

is_windows_own() {  # lower-case name
    local name=$1
    [[ $name == api-ms-win-* || $name == ext-ms-* ]] && return 0
    [[ -e $SYSTEM_IMPORT_LIBS/lib${name%.dll}.a ]]
}

declare -A seen=()
todo=("$@")
while [[ ${#todo[@]} -gt 0 ]]; do
    file=${todo[0]}
    todo=("${todo[@]:1}")
    [[ -f $file ]] || fail "no file $file"
    while IFS= read -r dll; do
        name=${dll,,}
        [[ -n ${seen[$name]:-} ]] && continue
        seen[$name]=1
        if [[ -n ${found[$name]:-} ]]; then
            cp "${found[$name]}" "$dest/"
            basename "${found[$name]}"
            todo+=("${found[$name]}")
        elif ! is_windows_own "$name"; then
            fail "$dll, imported by $(basename "$file"), is in none of: ${dirs[*]}"
        fi
    done < <(imports "$file")
done
