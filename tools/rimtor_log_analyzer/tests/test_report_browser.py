"""The report's charts in a real browser (Debian's headless Chromium), without a network."""

import contextlib
import io
import os
import shutil
import tempfile
import unittest

from rimtor_log_analyzer import chart_data, cli
from rimtor_log_analyzer.series import CHARTS

from . import fixture
from .browser import CHROMIUM, Browser

MAIN_FORCES = [title for title, _, _ in CHARTS].index("Main forces")
DRAWN = f"document.body.dataset.charts === '{len(CHARTS)}/{len(CHARTS)}'"


def shown_range(b):
    x0, x1 = b.eval("location.hash").split("=")[1].split(",")
    return float(x0), float(x1)


@unittest.skipUnless(CHROMIUM, "chromium is not installed (scripts/install-deps installs it)")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_browser_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write_report(self, frames, path):
        with open(path, "wb") as f:
            f.write(fixture.log_bytes(frames))
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(cli.main(["report", path]), 0)
        return "file://" + path[:-4] + "_report.html"

    def browser(self, url):
        b = Browser(tempfile.mkdtemp(prefix="profile", dir=self.dir))
        self.addCleanup(b.close)
        b.open(url)
        b.wait_for(DRAWN)
        return b

    def state(self, url, source="envelope"):
        """The attributes the page sets on <body> once its charts show data from `source`."""
        b = self.browser(url)
        b.wait_for(f"document.body.dataset.source === '{source}'")
        return b.eval("Object.assign({}, document.body.dataset)")

    def test_charts_draw_offline_and_zoom_into_every_frame(self):
        n = chart_data.INLINE_BUCKETS + 10000      # long enough for detail files
        frames = fixture.lap_frames(n, marker_at=(1000,))
        frames["FFBBase"][30001] = 40.0            # one frame, 75 s in
        page = self.write_report(frames, os.path.join(self.dir, "rimtor_log_browser.bin"))

        whole = self.state(page)
        self.assertEqual(whole.get("charts"), f"{len(CHARTS)}/{len(CHARTS)}", whole)
        self.assertEqual(whole.get("source"), "envelope")
        self.assertNotIn("error", whole)
        # The one-frame spike survives the envelope and the per-pixel columns.
        self.assertEqual(float(whole["peaks"].split(",")[MAIN_FORCES]), 40.0)

        zoomed = self.state(page + "#t=74.9,75.1", "detail")
        self.assertEqual(zoomed.get("source"), "detail", zoomed)
        self.assertGreaterEqual(int(zoomed.get("detailLoaded", "0")), 1)
        self.assertEqual(float(zoomed["peaks"].split(",")[MAIN_FORCES]), 40.0)

        elsewhere = self.state(page + "#t=10,10.2", "detail")
        self.assertEqual(elsewhere.get("source"), "detail")
        self.assertLess(float(elsewhere["peaks"].split(",")[MAIN_FORCES]), 8.01)

    def test_a_user_zooms_pans_and_reads_one_cursor_across_the_charts(self):
        frames = fixture.lap_frames(24000)         # 60 s
        b = self.browser(self.write_report(frames, os.path.join(self.dir, "rimtor_log_ui.bin")))
        left, top, width, height = b.eval(
            "(function () { var r = document.querySelectorAll('.u-over')[0]"
            ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        y = top + height / 2
        x0, x1 = shown_range(b)
        self.assertAlmostEqual(x1 - x0, 60.0, delta=0.01)

        def at(px):   # the time under a pointer px pixels into the plot
            lo, hi = shown_range(b)
            return lo + (hi - lo) * px / width

        # The wheel zooms in around the pointer: the time under it stays put.
        under = at(width / 4)
        b.mouse("mouseWheel", left + width / 4, y, deltaX=0, deltaY=-100)
        lo, hi = shown_range(b)
        self.assertAlmostEqual(hi - lo, 45.0, delta=0.01)
        self.assertAlmostEqual(at(width / 4), under, delta=0.01)
        # Shift+wheel moves along the log, keeping the span.
        b.mouse("mouseWheel", left + width / 2, y, deltaX=0, deltaY=100, modifiers=8)
        lo2, hi2 = shown_range(b)
        self.assertAlmostEqual(hi2 - lo2, hi - lo, delta=0.01)
        self.assertGreater(lo2, lo + 1.0)
        # A drag selects the range to show, in every chart.
        a_t, b_t = at(100), at(300)
        b.mouse("mousePressed", left + 100, y, button="left", clickCount=1)
        b.mouse("mouseMoved", left + 300, y, button="left", buttons=1)
        b.mouse("mouseReleased", left + 300, y, button="left", clickCount=1)
        lo3, hi3 = shown_range(b)
        self.assertAlmostEqual(lo3, a_t, delta=0.05)
        self.assertAlmostEqual(hi3, b_t, delta=0.05)
        scales = b.eval("RIMTOR.charts().map(function (u) { return [u.scales.x.min, "
                        "u.scales.x.max]; })")
        self.assertEqual(len(scales), len(CHARTS))
        for s in scales:
            self.assertAlmostEqual(s[0], lo3, delta=1e-3)
            self.assertAlmostEqual(s[1], hi3, delta=1e-3)
        # One cursor: the pointer over the first chart moves the cursor of every chart.
        b.mouse("mouseMoved", left + 150, y)
        cursors = b.eval("RIMTOR.charts().map(function (u) { return u.cursor.left; })")
        self.assertEqual(len(set(round(c) for c in cursors)), 1, cursors)
        self.assertAlmostEqual(cursors[0], 150, delta=1)
        # A click on a legend name hides that line, a second shows it again.
        def shown():
            return b.eval("RIMTOR.charts()[%d].series[1].show" % MAIN_FORCES)
        label = b.eval("(function () { var e = document.querySelectorAll('.u-legend')[%d]"
                       ".querySelectorAll('.u-series')[1].querySelector('.u-label');"
                       " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % MAIN_FORCES)
        for expected in (False, True):
            b.mouse("mousePressed", *label, button="left", clickCount=1)
            b.mouse("mouseReleased", *label, button="left", clickCount=1)
            self.assertEqual(shown(), expected)
        # A double click shows the whole log again.
        b.eval("window.scrollTo(0, 0)")
        b.mouse("mousePressed", left + 50, y, button="left", clickCount=2)
        b.mouse("mouseReleased", left + 50, y, button="left", clickCount=2)
        lo4, hi4 = shown_range(b)
        self.assertAlmostEqual(hi4 - lo4, 60.0, delta=0.01)


if __name__ == "__main__":
    unittest.main()
