#!/bin/sh
# scripts/rimtor-proton-wrap rewrites Steam's %command% for Proton and nothing else: stub programs
# record the argv they were given (NUL-separated), which must match word for word.
#   sh tests/proton_wrap_test.sh path/to/rimtor-proton-wrap
set -u
wrap_src=$(cd "$(dirname -- "$1")" && pwd)/$(basename -- "$1")
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
failures=0
fail() { printf 'FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

# A stub program: records its own path and arguments, exits with $STUB_RC.
stub() {
  mkdir -p "$(dirname -- "$1")"
  cat >"$1" <<'EOF'
#!/bin/sh
{ printf '%s\0' "$0"; for a in "$@"; do printf '%s\0' "$a"; done; } >"$RECORD"
exit "${STUB_RC:-0}"
EOF
  chmod +x "$1"
}
export RECORD="$t/record"
# The wrapper's own log, in the per-user log folder.
export XDG_STATE_HOME="$t/state"
wrap_log="$t/state/rimtor/logs/rimtor_proton_wrap.log"

# run NAME EXPECTED-WORDS... :: COMMAND...: the wrapper runs COMMAND; the first stub reached
# must have recorded exactly EXPECTED-WORDS.
run() {
  name=$1
  shift
  : >"$t/expected"
  while [ "$1" != :: ]; do printf '%s\0' "$1" >>"$t/expected"; shift; done
  shift
  rm -f "$RECORD"
  "$wrap" "$@" 2>"$t/stderr"
  rc=$?
  if ! cmp -s "$t/expected" "$RECORD" 2>/dev/null; then
    fail "$name: argv differs"
    printf '  expected: ' >&2; tr '\0' '|' <"$t/expected" >&2; printf '\n  got:      ' >&2
    tr '\0' '|' <"$RECORD" >&2 2>/dev/null; printf '\n' >&2
  fi
}

# said NAME TEXT: the last run told the user TEXT, on its standard error and in its log.
said() {
  grep -qF -- "$2" "$t/stderr" || fail "$1: standard error lacks \"$2\": $(cat "$t/stderr")"
  grep -qF -- "$2" "$wrap_log" 2>/dev/null || fail "$1: $wrap_log lacks \"$2\""
}
quiet() { [ -s "$t/stderr" ] && fail "$1: unexpected warning: $(cat "$t/stderr")"; }

# Steam's shape: launch wrapper, reaper, the runtime's entry point with its own
# --verb=waitforexitandrun, then Proton and its verb; paths with spaces, arguments with quotes.
launcher="$t/steam/steam-launch-wrapper"
proton="$t/common/Proton 9.0 (Beta)/proton"
game="$t/common/Le Mans Ultimate/Le Mans Ultimate.exe"
stub "$launcher"
stub "$proton"
odd='say "hi" $HOME `x` \back'

bridge_dir="$t/build dir"
mkdir -p "$bridge_dir"
printf 'MZ bridge v1' >"$bridge_dir/rimtor-bridge.exe"
cp "$wrap_src" "$bridge_dir/rimtor-proton-wrap"
bridge="$bridge_dir/rimtor-bridge.exe"

# 1. Found next to the wrapper (a build tree or the zip): inserted after Proton's verb only.
wrap="$bridge_dir/rimtor-proton-wrap"
run "steam shape, bridge beside the wrapper" \
  "$launcher" -- "$t/reaper" SteamLaunch AppId=2399420 -- "$t/SteamLinuxRuntime_sniper/_v2-entry-point" \
  --verb=waitforexitandrun -- "$proton" waitforexitandrun "$bridge" "$game" -arg "two words" "$odd" "" :: \
  "$launcher" -- "$t/reaper" SteamLaunch AppId=2399420 -- "$t/SteamLinuxRuntime_sniper/_v2-entry-point" \
  --verb=waitforexitandrun -- "$proton" waitforexitandrun "$game" -arg "two words" "$odd" ""
quiet "steam shape"
grep -qF "starting the game through $bridge" "$wrap_log" || fail "steam shape: the log does not name the bridge"

# 2. An installed tree: bin/rimtor-proton-wrap finds lib/rimtor/rimtor-bridge.exe.
mkdir -p "$t/usr/bin" "$t/usr/lib/rimtor"
cp "$wrap_src" "$t/usr/bin/rimtor-proton-wrap"
cp "$bridge" "$t/usr/lib/rimtor/rimtor-bridge.exe"
wrap="$t/usr/bin/rimtor-proton-wrap"
run "proton directly, installed tree" \
  "$proton" waitforexitandrun "$t/usr/bin/../lib/rimtor/rimtor-bridge.exe" "$game" :: \
  "$proton" waitforexitandrun "$game"

# 3. RIMTOR_BRIDGE_EXE wins over the installed one.
export RIMTOR_BRIDGE_EXE="$bridge"
run "RIMTOR_BRIDGE_EXE" \
  "$proton" waitforexitandrun "$bridge" "$game" :: "$proton" waitforexitandrun "$game"
unset RIMTOR_BRIDGE_EXE
quiet "RIMTOR_BRIDGE_EXE"

# RIMTOR_BRIDGE_LAUNCHER_GRACE reaches the bridge as its option; anything but whole seconds is
# told and left out.
installed="$t/usr/bin/../lib/rimtor/rimtor-bridge.exe"
export RIMTOR_BRIDGE_LAUNCHER_GRACE=120
run "launcher grace" \
  "$proton" waitforexitandrun "$installed" --launcher-grace 120 "$game" -arg :: "$proton" waitforexitandrun "$game" -arg
for bad in '2 min; rm -rf /' 3601 99999999999999999999 -5; do
  export RIMTOR_BRIDGE_LAUNCHER_GRACE="$bad"
  run "launcher grace $bad" \
    "$proton" waitforexitandrun "$installed" "$game" :: "$proton" waitforexitandrun "$game"
  said "launcher grace $bad" "RIMTOR_BRIDGE_LAUNCHER_GRACE is not whole seconds"
done
unset RIMTOR_BRIDGE_LAUNCHER_GRACE

# 4. Commands that are not Proton's verb run unchanged, and the exit code comes back.
run "a plain command" "$launcher" a "b c" "$odd" :: "$launcher" a "b c" "$odd"
said "a plain command" "running it unchanged, without the bridge"
run "the runtime's --verb only" "$launcher" --verb=waitforexitandrun -- "$game" :: \
  "$launcher" --verb=waitforexitandrun -- "$game"
said "the runtime's --verb only" "running it unchanged"
run "waitforexitandrun after something else" "$launcher" "$t/notproton" waitforexitandrun "$game" :: \
  "$launcher" "$t/notproton" waitforexitandrun "$game"
said "waitforexitandrun after something else" "running it unchanged"
export STUB_RC=7
run "exit code" "$launcher" x :: "$launcher" x
unset STUB_RC
[ "$rc" = 7 ] || fail "exit code: the wrapper returned $rc, the command 7"

# 5. No bridge: a warning, and the game still starts unchanged.
export RIMTOR_BRIDGE_EXE="$t/missing/rimtor-bridge.exe"
run "RIMTOR_BRIDGE_EXE missing" \
  "$proton" waitforexitandrun "$game" :: "$proton" waitforexitandrun "$game"
unset RIMTOR_BRIDGE_EXE
said "RIMTOR_BRIDGE_EXE missing" "RIMTOR_BRIDGE_EXE names $t/missing/rimtor-bridge.exe, which does not exist"
grep -q 'set RIMTOR_BRIDGE_EXE' "$t/stderr" && fail "RIMTOR_BRIDGE_EXE missing: asked to set what is set"
export RIMTOR_BRIDGE_EXE="$t"
run "RIMTOR_BRIDGE_EXE a directory" \
  "$proton" waitforexitandrun "$game" :: "$proton" waitforexitandrun "$game"
unset RIMTOR_BRIDGE_EXE
said "RIMTOR_BRIDGE_EXE a directory" "which is not a file"
mkdir -p "$t/alone"
cp "$wrap_src" "$t/alone/rimtor-proton-wrap"
wrap="$t/alone/rimtor-proton-wrap"
run "nothing beside the wrapper" "$proton" waitforexitandrun "$game" :: "$proton" waitforexitandrun "$game"
said "nothing beside the wrapper" "is neither in $t/alone nor in $t/alone/../lib/rimtor (set RIMTOR_BRIDGE_EXE"

# A log folder that cannot be made changes nothing but the log.
export XDG_STATE_HOME=/proc/no-such-dir
run "no log folder" "$proton" waitforexitandrun "$game" :: "$proton" waitforexitandrun "$game"
export XDG_STATE_HOME="$t/state"
grep -q 'set RIMTOR_BRIDGE_EXE' "$t/stderr" || fail "no log folder: the warning was lost"

# Nothing to run: usage, exit code 2.
"$wrap" 2>"$t/stderr"
rc=$?
[ "$rc" = 2 ] && grep -q usage "$t/stderr" || fail "no command: exit code $rc, $(cat "$t/stderr")"

# 6. Steam's compat data: the bridge is copied there and the copy runs; an unchanged bridge is
# not copied again, a changed one is. Not a directory: the original runs.
wrap="$bridge_dir/rimtor-proton-wrap"
compat="$t/compatdata/2399420"
mkdir -p "$compat"
export STEAM_COMPAT_DATA_PATH="$compat"
run "compat data copy" \
  "$proton" waitforexitandrun "$compat/rimtor-bridge.exe" "$game" :: "$proton" waitforexitandrun "$game"
unset STEAM_COMPAT_DATA_PATH
cmp -s "$bridge" "$compat/rimtor-bridge.exe" || fail "compat data: the copy differs from the bridge"
inode() { ls -i "$1" | cut -d' ' -f1; }
before=$(inode "$compat/rimtor-bridge.exe")
export STEAM_COMPAT_DATA_PATH="$compat"
run "compat data, unchanged" \
  "$proton" waitforexitandrun "$compat/rimtor-bridge.exe" "$game" :: "$proton" waitforexitandrun "$game"
unset STEAM_COMPAT_DATA_PATH
[ "$(inode "$compat/rimtor-bridge.exe")" = "$before" ] || fail "compat data: an identical copy was replaced"
printf 'MZ bridge v2' >"$bridge"
export STEAM_COMPAT_DATA_PATH="$compat"
run "compat data, bridge updated" \
  "$proton" waitforexitandrun "$compat/rimtor-bridge.exe" "$game" :: "$proton" waitforexitandrun "$game"
unset STEAM_COMPAT_DATA_PATH
cmp -s "$bridge" "$compat/rimtor-bridge.exe" || fail "compat data: the copy was not refreshed"
ls "$compat" | grep -q tmp && fail "compat data: a temporary file was left"
export STEAM_COMPAT_DATA_PATH="$t/no such dir"
run "compat data not a directory" \
  "$proton" waitforexitandrun "$bridge" "$game" :: "$proton" waitforexitandrun "$game"
unset STEAM_COMPAT_DATA_PATH

[ "$failures" = 0 ] && echo "proton_wrap_test: OK"
[ "$failures" = 0 ]
