#!/usr/bin/env bash
# Fails when a file includes a header of a layer it may not use. The build holds the same rules
# at link time; this says which #include broke them, before anything is compiled.
#   scripts/check-layers.sh [source-root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Folder -> the include prefixes its files may use (a folder may always use itself).
declare -A allowed=(
    [modbus]="modbus/"
    [sim]="modbus/ core/register_map.h"
    [core]="modbus/"
    [ui]="core/ modbus/"
    [values]="ui/ core/ modbus/"
    [measure]="ui/ core/ modbus/"
    [commands]="ui/ core/ modbus/"
    [connection]="ui/ core/ modbus/"
    [trend]="ui/ core/ modbus/"
    [monitor]="ui/ core/ modbus/"
    [report]="ui/ core/ modbus/"
    [soiling]="ui/ core/ modbus/"
    [cli]="core/ modbus/"
    [synth]="core/"
    [app]="ui/ core/ modbus/ values/ measure/ commands/ connection/ trend/ monitor/ report/ soiling/"
    [tests/modbus]="modbus/ sim/ tests/support/modbus_ tests/support/scripted_byte_link.h tests/support/hostile_texts.h"
    [tests/sim]="modbus/ core/register_map.h sim/"
    [tests/core]="core/ modbus/ sim/ synth/ tests/support/modbus_ tests/support/hostile_texts.h tests/support/descriptors.h tests/support/utc_zone.h"
    [tests/ui]="ui/ core/ modbus/"
    [tests/soiling]="soiling/ ui/ core/ synth/"
    [tests/cli]="cli/ core/ modbus/ sim/ synth/ tests/support/child_process.h tests/support/full_disk.h"
    [tests/mqtt]="cli/ core/ modbus/ sim/ tests/support/child_process.h"
)

# The layer a file belongs to: the longest folder of the table that holds it.
layer_of() {
    local dir
    dir=$(dirname "$1")
    while [[ "$dir" != "." ]]; do
        if [[ -n "${allowed[$dir]+set}" ]]; then
            echo "$dir"
            return
        fi
        dir=$(dirname "$dir")
    done
}

faults=0
while IFS= read -r file; do
    layer=$(layer_of "$file")
    [[ -z "$layer" ]] && continue
    while IFS= read -r line; do
        header=${line#*\"}
        header=${header%%\"*}
        ok=0
        for prefix in "$layer/" ${allowed[$layer]}; do
            if [[ "$header" == "$prefix"* ]]; then
                ok=1
                break
            fi
        done
        if [[ $ok -eq 0 ]]; then
            echo "$file: layer '$layer' may not include \"$header\"" >&2
            faults=$((faults + 1))
        fi
    done < <(grep -E '^\s*#\s*include\s+"' "$file" || true)
done < <(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp')

if [[ $faults -ne 0 ]]; then
    echo "$faults include(s) across layers" >&2
    exit 1
fi
echo "layers: every include goes to a layer it may use"
