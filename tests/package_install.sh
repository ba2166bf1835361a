#!/bin/sh
# The Debian package as a fresh machine gets it: built with CPack, unpacked into a throw-away
# root, its desktop entry validated, and the installed rimtor run headless with --user-dirs
# under an empty HOME. It must put its files in the XDG places (nothing in the working
# directory), prune old debug logs but no telemetry log, find the installed analyzer, and exit
# 0 on SIGTERM.
#   tests/package_install.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/rimtor_pkg.XXXXXX")
pid=""
cleanup() {
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "package_install: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.out" 2>&1 ||
  { cat "$tmp/cpack.out" >&2; fail "cpack failed"; }
deb=$(ls "$tmp"/pkg/rimtor_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for d in libc6 libglfw3 liblz4-1 libcurl4 python3-numpy python3-lz4; do
  case "$depends" in *"$d"*) ;; *) fail "Depends lacks $d: $depends" ;; esac
done
case "$(dpkg-deb -f "$deb" Recommends)" in *python3-matplotlib*) ;; *) fail "matplotlib not recommended" ;; esac

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for f in bin/rimtor bin/rimtor-sim share/applications/rimtor.desktop \
         share/icons/hicolor/48x48/apps/rimtor.png share/icons/hicolor/256x256/apps/rimtor.png \
         lib/udev/rules.d/70-rimtor-wheels.rules share/rimtor/tools/rimtor_log_analyzer/cli.py \
         bin/rimtor-analyze share/rimtor/tools/rimtor_log_analyzer/vendor/uplot/LICENSE \
         share/man/man1/rimtor.1 share/doc/rimtor/README.md; do
  [ -e "$usr/$f" ] || fail "missing /usr/$f"
done
# Every document the program's messages point a package user to is in the package.
docs=$(grep -ao '/usr/share/doc/rimtor/[A-Za-z0-9._-]*' "$usr/bin/rimtor" | sort -u)
[ -n "$docs" ] || fail "the program names no installed document"
for d in $docs; do
  [ -e "$root$d" ] || fail "a message points to $d, which the package does not install"
done
[ -e "$usr/share/rimtor/tools/rimtor_log_analyzer/tests" ] && fail "the analyzer's tests are installed"
desktop-file-validate "$usr/share/applications/rimtor.desktop" || fail "desktop entry does not validate"
grep -qx 'Exec=rimtor --user-dirs' "$usr/share/applications/rimtor.desktop" || fail "desktop entry does not use --user-dirs"
PYTHONPATH="$usr/share/rimtor/tools" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m rimtor_log_analyzer.cli --help \
  >/dev/null || fail "the installed analyzer does not start"
PYTHONDONTWRITEBYTECODE=1 "$usr/bin/rimtor-analyze" report --help >/dev/null ||
  fail "the installed rimtor-analyze does not start"

# A returning user: 25 old debug logs and a telemetry log from earlier runs.
home="$tmp/home"
logs="$home/.local/state/rimtor/logs"
mkdir -p "$logs" "$tmp/cwd"
i=10
while [ $i -lt 35 ]; do
  touch -d "2026-01-01 10:$i:00" "$logs/rimtor_debug_2026-01-01_10-$i-00.log"
  i=$((i + 1))
done
touch -d "2025-12-31 10:00:00" "$logs/rimtor_log_2025-12-31_10-00-00_Porsche_Hypercar_LeMans.bin"

cd "$tmp/cwd"
env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME="$home" "$usr/bin/rimtor" --headless --user-dirs \
  >"$tmp/stdout" 2>&1 &
pid=$!
n=0
# The old logs are empty: a match is this run's.
until grep -qs 'Main Loop Started' "$logs"/rimtor_debug_*.log; do
  n=$((n + 1))
  [ $n -gt 200 ] && { cat "$tmp/stdout" >&2; fail "no main loop in the per-user debug log"; }
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/stdout" >&2; fail "rimtor ended early"; }
  sleep 0.1
done
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || { cat "$tmp/stdout" >&2; fail "exit code $rc after SIGTERM"; }

[ -s "$home/.config/rimtor/config.ini" ] || fail "no config.ini in ~/.config/rimtor"
[ -z "$(ls -A "$tmp/cwd")" ] || fail "files written to the working directory: $(ls -A "$tmp/cwd")"
[ -e "$logs/rimtor_log_2025-12-31_10-00-00_Porsche_Hypercar_LeMans.bin" ] || fail "a telemetry log was deleted"
kept=$(ls "$logs" | grep -c '^rimtor_debug_.*\.log$')
[ "$kept" -eq 20 ] || fail "$kept debug logs kept, not 20"
current=$(grep -l 'Main Loop Started' "$logs"/rimtor_debug_*.log | head -n 1)
grep -q "Log analyzer: $usr/share/rimtor/tools\$" "$current" || fail "analyzer not found where installed: $(grep 'Log analyzer' "$current")"
grep -q "Files: --user-dirs: config.ini and imgui.ini in $home/.config/rimtor" "$current" || fail "file places not logged"
grep -q 'Main Loop Ended. Clean Exit.' "$current" || fail "no clean shutdown in the log"
echo "package_install: $(basename "$deb") installs and runs from per-user places"
