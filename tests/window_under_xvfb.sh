#!/bin/sh
# One real window under a virtual X server: starts rimtor (windowed) beside the game simulator,
# checks that a window with the program's title exists, takes a screenshot and checks that it is
# not blank, then stops the program and checks that it ended cleanly. The screenshot, the
# program's output and its debug log stay in OUT_DIR as test artefacts.
#
#   window_under_xvfb.sh RIMTOR OUT_DIR [RIMTOR_SIM]
#
# With RIMTOR_WINE set to Wine's loader, RIMTOR and RIMTOR_SIM are Windows programs run under it
# (WINEPREFIX as the caller set it), and the window is closed as its close button does, with a
# close message (Wine's taskkill without /f). Otherwise they run directly and SIGTERM stops them.
set -u
RIMTOR=$1
OUT_DIR=$2
SIM=${3:-}
TITLE="Rimtor v0.7.197"

for tool in xvfb-run xwininfo import identify; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool (scripts/install-deps)"; exit 1; }
done

rm -rf "$OUT_DIR"
mkdir -p "$OUT_DIR"
cd "$OUT_DIR" || exit 1
# Graph mode, so the screenshot shows the plots fed by the simulator too.
printf 'show_graphs=1\nalways_on_top=0\n' > config.ini

cat > inside.sh <<'INNER'
#!/bin/sh
set -u
RIMTOR=$1; SIM=$2; TITLE=$3; WINE=${RIMTOR_WINE:-}
# Names of this run's own: the game or another run beside the tests is not met.
SUFFIX="_window_$$"
# Wine's desktop takes the display of the process that starts the session: one of this prefix
# that began without this display would draw nowhere, so none may still be running.
if [ -n "$WINE" ]; then
    wineserver="$(dirname "$WINE")/wineserver"
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w
fi
sim_pid=
if [ -n "$SIM" ] && [ -f "$SIM" ]; then
    $WINE "$SIM" --quiet --duration 20 --name-suffix "$SUFFIX" > sim.out 2>&1 &
    sim_pid=$!
    sleep 0.5
    kill -0 "$sim_pid" 2>/dev/null || { echo "simulator did not start: see sim.out"; sim_pid=; }
fi
$WINE "$RIMTOR" --game-name-suffix "$SUFFIX" > rimtor.out 2>&1 &
pid=$!
found=0
i=0
while [ $i -lt 40 ]; do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"$TITLE\""; then found=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
    i=$((i + 1))
done
xwininfo -root -tree > windows.txt 2>&1
status=0
if [ $found -eq 1 ]; then
    sleep 3
    import -window root screenshot.png || status=1
else
    echo "no window titled \"$TITLE\""
    status=1
fi
if [ -n "$WINE" ]; then
    "$WINE" taskkill /im "$(basename "$RIMTOR")" > close.out 2>&1
else
    kill -TERM "$pid" 2>/dev/null
fi
i=0
while kill -0 "$pid" 2>/dev/null && [ $i -lt 40 ]; do sleep 0.25; i=$((i + 1)); done
if kill -0 "$pid" 2>/dev/null; then
    echo "rimtor did not stop when asked to"
    kill -KILL "$pid"
    status=1
fi
wait "$pid"
rc=$?
[ $rc -eq 0 ] || { echo "rimtor exited with $rc"; status=1; }
[ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
exit $status
INNER

xvfb-run -a -s "-screen 0 1600x900x24" sh ./inside.sh "$RIMTOR" "$SIM" "$TITLE"
status=$?
if [ $status -ne 0 ]; then
    echo "--- rimtor output"; cat rimtor.out 2>/dev/null
    for f in logs/rimtor_debug_*.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
    exit $status
fi

# A blank capture has one or two colours; the window's text and plots give many.
colours=$(identify -format '%k' screenshot.png)
echo "screenshot: $OUT_DIR/screenshot.png, $colours colours"
[ "$colours" -ge 16 ] || { echo "screenshot looks blank"; exit 1; }
grep -q "\"$TITLE\"" windows.txt || exit 1
grep -q "Main Loop Ended. Clean Exit." logs/rimtor_debug_*.log || { echo "no clean exit in the debug log"; exit 1; }
exit 0
