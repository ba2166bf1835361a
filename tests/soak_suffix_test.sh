#!/bin/sh
# `make soak` beside the game or another simulator: with SOAK_NAME_SUFFIX the soak's simulator and
# program meet under names of their own (and so leave the game's to the game). A short soak, one
# session, against the built programs.
#   sh tests/soak_suffix_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$(cd "$2" && pwd)
suffix="_soaktest_$$"
out=$(mktemp)
cleanup() { rm -rf "$out" "$build/soak$suffix"; }
trap cleanup EXIT
fail() { echo "soak_suffix: $*" >&2; cat "$out" >&2; exit 1; }

SOAK_BUILD=0 BUILD_DIR="$build" SOAK_SECONDS=1 SOAK_SESSION_SECONDS=2 SOAK_NAME_SUFFIX="$suffix" \
  "$src/scripts/soak" >"$out" 2>&1 || fail "the soak failed"
grep -q "sessions: *1 in .*(0 waits for another simulator)" "$out" || fail "no session, or it waited"
log=$(ls -t "$build/soak$suffix"/logs/rimtor_debug_*.log | head -n 1)
grep -q "Game object names end in '$suffix'" "$log" || fail "the program was not given the suffix"
grep -q "Reading a shared-memory file (/dev/shm/LMU_Data$suffix)" "$log" || fail "the program read other names"
ls "$build/soak$suffix"/logs/rimtor_log_*.bin >/dev/null 2>&1 || fail "no telemetry log"
echo "soak_suffix: OK"
