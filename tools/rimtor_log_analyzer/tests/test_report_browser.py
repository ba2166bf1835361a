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

    def test_markers_are_drawn_numbered_where_they_are_at_every_zoom(self):
        frames = fixture.lap_frames(24000, marker_at=(0, 4000, 23999))   # 0 s, 10 s, last frame
        b = self.browser(self.write_report(frames, os.path.join(self.dir, "rimtor_log_mark.bin")))
        last = 23999 / 400.0

        def drawn(chart=OUTPUT):
            """[(number, canvas x, red pixels in that column, red pixels 20 px left)]."""
            return b.eval(RED_COLUMNS % chart)

        def expect(numbers_and_times):
            x0, x1 = shown_range(b)
            left, width = b.eval("(function (u) { return [u.bbox.left, u.bbox.width]; })"
                                 "(RIMTOR.charts()[%d])" % OUTPUT)
            got = drawn()
            self.assertEqual([g[0] for g in got], [n for n, _ in numbers_and_times], got)
            for (number, t), (_, x, red, beside) in zip(numbers_and_times, got):
                self.assertAlmostEqual(x, left + (t - x0) / (x1 - x0) * width, delta=1.0)
                # A dashed line from top to bottom of the plot: most of the column is its colour.
                self.assertGreater(red, 0.4 * b.eval("RIMTOR.charts()[%d].bbox.height" % OUTPUT))
                self.assertEqual(beside, 0)

        expect([("1", 0.0), ("2", 10.0), ("3", last)])
        counts = b.eval("RIMTOR.charts().map(function (u) { return u._rimtorMarkers.length; })")
        self.assertEqual(counts, [3] * len(CHARTS))
        # Zoomed by an address (a link): only the marker in view, at its place in the new range.
        b.eval("location.hash = '#t=5.000,15.000'")
        b.wait_for("RIMTOR.charts()[0]._rimtorMarkers.length === 1")
        expect([("2", 10.0)])
        # The marker's own link in the table shows the charts around it (the range clamped to
        # the log's end).
        b.eval("document.querySelectorAll('table.markers a')[2].click()")
        b.wait_for("location.hash === '#t=%.3f,%.3f'" % (last - 10.0, last))
        b.wait_for("RIMTOR.charts()[0]._rimtorMarkers.length === 1")
        expect([("3", last)])

        plain = self.browser(self.write_report(fixture.lap_frames(4000),
                                               os.path.join(self.dir, "rimtor_log_plain.bin")))
        self.assertEqual(plain.eval("RIMTOR.charts().map(function (u) { return "
                                    "u._rimtorMarkers.length; }).join()"),
                         ",".join(["0"] * len(CHARTS)))
        self.assertEqual(plain.eval(RED_COLUMNS.replace("u._rimtorMarkers", "[['-', 300]]")
                                    % OUTPUT), [["-", 300, 0, 0]])

    def test_compared_logs_show_their_markers_by_name(self):
        a = os.path.join(self.dir, "rimtor_log_a.bin")
        b = os.path.join(self.dir, "rimtor_log_b.bin")
        for path, marked in ((a, (800,)), (b, (400, 2000))):
            with open(path, "wb") as f:
                f.write(fixture.log_bytes(fixture.lap_frames(4000, marker_at=marked)))
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(cli.main(["compare", a, b]), 0)
        page = self.browser("file://" + os.path.join(self.dir, "rimtor_log_b_vs_rimtor_log_a.html"))
        self.assertEqual(page.eval("RIMTOR.charts()[0]._rimtorMarkers.map(function (m) "
                                   "{ return m[0]; }).join()"), "A1,B1,B2")


OUTPUT = [title for title, _, _ in CHARTS].index("Output")   # its lines are blue and orange
# Per marker drawn on a chart: its number, its canvas x, and how many pixels of the marker red
# lie in that pixel column of the plot and in the column 20 pixels to its left.
RED_COLUMNS = """(function (u) {
  function red(x) {
    var d = u.ctx.getImageData(x, u.bbox.top, 1, u.bbox.height).data, n = 0;
    for (var i = 0; i < d.length; i += 4)
      if (Math.abs(d[i] - 214) < 40 && Math.abs(d[i + 1] - 39) < 40 &&
          Math.abs(d[i + 2] - 40) < 40) n++;
    return n;
  }
  return u._rimtorMarkers.map(function (m) { return [m[0], m[1], red(m[1]), red(m[1] - 20)]; });
})(RIMTOR.charts()[%d])"""


if __name__ == "__main__":
    unittest.main()
