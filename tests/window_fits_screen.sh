#!/bin/sh
# The first start on a 1366 x 768 laptop whose desktop is scaled to 150 % (Xft.dpi 144): the
# window takes the desktop's scale, grows with it, and stays on the screen. Checked in the
# config.ini the program saves at exit (its scale and the window's last rectangle).
#
#   window_fits_screen.sh RIMTOR OUT_DIR
set -u
RIMTOR=$1
OUT_DIR=$2
HERE=$(dirname "$0")
rm -rf "$OUT_DIR"
WORK_DIR="$OUT_DIR" sh "$HERE/../scripts/window-screenshot" "$RIMTOR" "$OUT_DIR/screenshot.png" 1366x768 144 \
    always_on_top=0 || exit 1
value() { sed -n "s/^$1=//p" "$OUT_DIR/config.ini"; }
status=0
expect() {
    [ "$(value "$1")" = "$2" ] || { echo "$1=$(value "$1"), expected $2"; status=1; }
}
expect ui_scale 1.5
expect win_w_small 840  # 560 at scale 1
x=$(value win_pos_x); y=$(value win_pos_y); w=$(value win_w_small); h=$(value win_h_small)
if [ $((x)) -lt 0 ] || [ $((y)) -lt 0 ] || [ $((x + w)) -gt 1366 ] || [ $((y + h)) -gt 768 ]; then
    echo "window at $x,$y size ${w}x$h runs off the 1366x768 screen"
    status=1
fi
[ $status -eq 0 ] || { cat "$OUT_DIR/config.ini" | head -16; cat "$OUT_DIR/rimtor.out"; }
exit $status
