#!/bin/sh
# The include check on small trees: a clean one passes; an include of a higher layer, a loop of
# files and a folder without a place in the order each fail and are named.
set -u
check="$1"
root=$(mktemp -d "${TMPDIR:-/tmp}/rimtor_layers_XXXXXX")
trap 'rm -rf "$root"' EXIT
fail=0

tree() {  # tree NAME: a fresh fixture folder
    rm -rf "$root/$1"
    mkdir -p "$root/$1/base" "$root/$1/ffb" "$root/$1/gui"
    printf '#pragma once\n' > "$root/$1/base/Clock.h"
    printf '#include "base/Clock.h"\n' > "$root/$1/ffb/Engine.h"
    printf '#include "ffb/Engine.h"\n#include "Local.h"\n' > "$root/$1/gui/Panel.cpp"
    printf '#pragma once\n' > "$root/$1/gui/Local.h"
}

expect() {  # expect NAME STATUS TEXT: the check's status on the tree, and a line holding TEXT
    out=$(python3 "$check" "$root/$1" 2>&1)
    status=$?
    if [ "$status" -ne "$2" ]; then
        echo "FAIL $1: status $status, expected $2"; echo "$out"; fail=1; return
    fi
    if [ -n "$3" ] && ! printf '%s\n' "$out" | grep -qF -- "$3"; then
        echo "FAIL $1: no line with '$3'"; echo "$out"; fail=1
    fi
}

tree clean
expect clean 0 ""

tree upward
printf '#include "gui/Local.h"\n' >> "$root/upward/base/Clock.h"
expect upward 1 "base/Clock.h:2: includes gui/Local.h: base is below gui"

tree loop
printf '#pragma once\n#include "ffb/Sum.h"\n' > "$root/loop/ffb/Parts.h"
printf '#pragma once\n#include "ffb/Parts.h"\n' > "$root/loop/ffb/Sum.h"
expect loop 1 "files that include each other in a loop: ffb/Parts.h, ffb/Sum.h"

tree stranger
mkdir -p "$root/stranger/extras"
printf '#pragma once\n' > "$root/stranger/extras/Tool.h"
expect stranger 1 "folder 'extras' has no place in the layer order"

exit $fail
