#!/usr/bin/env bash
# Fails when a file includes a header of a layer it may not use. The build holds the same rules
# at link time; this says which #include broke them, before anything is compiled.
#   scripts/check-layers.sh [source-root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Folder -> the include prefixes its files may use (a folder may always use itself).
declare -A allowed=(
    [station]=""
    [modbus]="modbus/"
    [sim]="modbus/ station/"
    [core]="modbus/ station/"
    [ui]="core/ modbus/ station/"
    [values]="ui/ core/ modbus/ station/"
    [measure]="ui/ core/ modbus/ station/"
    [commands]="ui/ core/ modbus/ station/"
    [connection]="ui/ core/ modbus/ station/"
    [trend]="ui/ core/ modbus/ station/"
    [monitor]="ui/ core/ modbus/ station/"
    [report]="ui/ core/ modbus/ station/"
    [soiling]="ui/ core/ modbus/ station/"
    [cli]="core/ modbus/ station/"
    # The MQTT gateway's parts are offered to the commands and never use them.
    [cli/mqtt]="cli/local_time.h cli/output.h cli/options.h cli/system_text.h core/ modbus/ station/"
    [synth]="core/ station/"
    [app]="ui/ core/ modbus/ station/ values/ measure/ commands/ connection/ trend/ monitor/ report/ soiling/"
    [tests/modbus]="modbus/ sim/ station/ tests/support/modbus_ tests/support/serial_pair.h tests/support/scripted_byte_link.h tests/support/hostile_texts.h"
    [tests/sim]="modbus/ station/ sim/ tests/support/serial_pair.h"
    [tests/core]="core/ modbus/ station/ sim/ synth/ tests/support/modbus_ tests/support/serial_pair.h tests/support/hostile_texts.h tests/support/descriptors.h tests/support/utc_zone.h tests/support/spreadsheet_hold_win32.h tests/support/file_contents.h"
    [tests/ui]="ui/ core/ modbus/ station/"
    [tests/soiling]="soiling/ ui/ core/ station/ synth/"
    [tests/cli]="cli/ core/ modbus/ station/ sim/ synth/ tests/support/child_process.h tests/support/full_disk.h tests/support/serial_pair.h"
    [tests/mqtt]="cli/ core/ modbus/ station/ sim/ tests/support/child_process.h"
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
