"""Markers: listed with their times by report, info and compare, drawn on every plot."""

import contextlib
import io
import json
import os
import re
import shutil
import tempfile
import unittest
from unittest import mock

import numpy as np

from rimtor_log_analyzer import cli, summary

from . import fixture

N = 2400             # 6 s at 400 frames/s, game time from 100 s
MARKED = (0, 1001, N - 1)   # the very first frame, one inside, the very last
PLOTS_WITH_TIME = ["output_components.png", "driver_inputs.png", "grip_slip.png", "loads.png",
                   "clipping_windows.png"]


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = cli.main(list(argv))
    return code, out.getvalue(), err.getvalue()


def chart_logs(page):
    """The logs' data the page hands its charts."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    return json.loads(re.search(r"RIMTOR\.start\((.*)\);</script>", text).group(1))["logs"], text


class MarkerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_markers_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, frames, name):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(fixture.log_bytes(frames))
        return path

    def report_with_figures(self, path):
        """Runs report; returns (output, page text, {png file name: the figure saved as it})."""
        from matplotlib.figure import Figure
        saved, real = {}, Figure.savefig

        def recording(fig, fname, *a, **k):
            saved[os.path.basename(fname)] = fig
            return real(fig, fname, *a, **k)

        with mock.patch.object(Figure, "savefig", recording):
            code, out, err = run("report", path)
        self.assertEqual((code, err), (0, ""))
        with open(path[:-4] + "_report.html", encoding="utf-8") as f:
            page = f.read()
        return out, page, saved

    def test_report_and_info_list_the_markers_with_their_times(self):
        frames = fixture.lap_frames(N, t0=100.0, marker_at=MARKED)
        path = self.write(frames, "rimtor_log_marked.bin")
        expected = ["Markers: 3",
                    "  #1  0.000 s into the log, game time 100.000 s (frame 0)",
                    "  #2  2.502 s into the log, game time 102.502 s (frame 1001)",
                    "  #3  5.998 s into the log, game time 105.998 s (frame 2399)"]
        code, info, err = run("info", path)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("\n".join(expected) + "\n", info)
        code, report, err = run("report", path)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("\n".join(expected) + "\n", report)

        logs, page = chart_logs(path[:-4] + "_report.html")
        np.testing.assert_allclose(logs[0]["markers"], [0.0, 2.5025, 5.9975], atol=1e-9)
        self.assertIn("<td>2</td><td>2.502 s</td><td>102.502 s</td><td>1001</td>"
                      "<td><a href='#t=0.000,10.000'>show</a></td>", page)
        self.assertIn("Dashed vertical lines are markers", page)

        # The CSV export keeps the column, so its report finds the same markers.
        csv = os.path.join(self.dir, "rimtor_log_marked.csv")
        self.assertEqual(run("export-csv", path, csv)[0], 0)
        code, info_csv, err = run("info", csv)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("\n".join(expected) + "\n", info_csv)

    def test_every_time_plot_draws_each_marker_with_its_number(self):
        frames = fixture.lap_frames(N, t0=100.0, marker_at=MARKED)
        times = [(i / 400.0) for i in MARKED]
        _, _, saved = self.report_with_figures(self.write(frames, "rimtor_log_marked.bin"))
        self.assertEqual(set(PLOTS_WITH_TIME) | {"clipping_histogram.png"}, set(saved))
        for name in PLOTS_WITH_TIME:
            fig = saved[name]
            for k, ax in enumerate(fig.axes):
                with self.subTest(name, axes=k):
                    vertical = sorted(line.get_xdata()[0] for line in ax.get_lines()
                                      if len(set(line.get_xdata())) == 1)
                    np.testing.assert_allclose(vertical, times, atol=1e-9)
                    lo, hi = ax.get_xlim()
                    self.assertTrue(lo <= times[0] and times[-1] <= hi, (lo, hi))
            numbers = [(t.get_text().strip(), t.get_position()[0]) for t in fig.axes[0].texts]
            self.assertEqual([n for n, _ in numbers], ["1", "2", "3"], name)
            np.testing.assert_allclose([x for _, x in numbers], times, atol=1e-9)

    def test_a_log_without_markers_says_so_once_and_draws_nothing_extra(self):
        path = self.write(fixture.lap_frames(N), "rimtor_log_plain.bin")
        code, info, _ = run("info", path)
        self.assertEqual(code, 0)
        self.assertEqual(info.count("Markers"), 1)
        self.assertIn("Markers: none\n", info)
        out, page, saved = self.report_with_figures(path)
        self.assertEqual(out.count("Markers"), 1)
        self.assertIn("Markers: none\n", out)
        self.assertIn("<h2>Markers</h2><p>None in this log.</p>", page)
        self.assertNotIn("Dashed vertical lines", page)
        self.assertEqual(chart_logs(path[:-4] + "_report.html")[0][0]["markers"], [])
        for name in PLOTS_WITH_TIME:
            for ax in saved[name].axes:
                self.assertEqual([l for l in ax.get_lines() if len(set(l.get_xdata())) == 1], [],
                                 name)
                self.assertEqual(len(ax.texts), 0, name)

    def test_odd_marker_flags(self):
        # A marker on a frame whose time is not a number: listed, not placed anywhere.
        frames = fixture.lap_frames(N, marker_at=(10, 20))
        frames["Time"][10] = np.nan
        path = self.write(frames, "rimtor_log_nan.bin")
        code, out, err = run("report", path)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("  #1  n/a s into the log, game time n/a s (frame 10)\n", out)
        self.assertIn("  #2  0.050 s into the log, game time 100.050 s (frame 20)\n", out)
        none, at = chart_logs(path[:-4] + "_report.html")[0][0]["markers"]
        self.assertIsNone(none)
        self.assertAlmostEqual(at, 0.05, delta=1e-9)

        # A damaged log with the flag on every frame: counted, the first ones listed and kept.
        frames = fixture.lap_frames(N)
        frames["Marker"] = 1
        s = summary.compute(fixture_log(frames))
        self.assertEqual(s["marker_count"], N)
        self.assertEqual(len(s["markers"]), summary.MAX_MARKERS)
        lines = summary.marker_lines(s)
        self.assertEqual(lines[0], f"Markers: {N} (the first {summary.MAX_MARKERS} listed)")
        self.assertEqual(len(lines), summary.MAX_MARKERS + 1)
        self.assertRegex(lines[-1],
                         rf"^  #{summary.MAX_MARKERS}  .* \(frame {summary.MAX_MARKERS - 1}\)$")

    def test_long_log_times_read_as_a_clock(self):
        s = {"markers": [(1, 61.25, 161.25), (2, 3723.5, 3823.5)]}
        self.assertEqual(summary.marker_lines(s)[1:], [
            "  #1  61.250 s into the log (1:01.250), game time 161.250 s (frame 1)",
            "  #2  3723.500 s into the log (1:02:03.500), game time 3823.500 s (frame 2)"])

    def test_compare_shows_each_logs_markers(self):
        a = self.write(fixture.lap_frames(N, marker_at=(400,)), "rimtor_log_a.bin")
        b = self.write(fixture.lap_frames(2 * N, t0=500.0, marker_at=(0, 2000)), "rimtor_log_b.bin")
        code, out, err = run("compare", a, b)
        self.assertEqual((code, err), (0, ""))
        self.assertIn("Markers in A: 1\n"
                      "  #1  1.000 s into the log, game time 101.000 s (frame 400)\n"
                      "Markers in B: 2\n"
                      "  #1  0.000 s into the log, game time 500.000 s (frame 0)\n"
                      "  #2  5.000 s into the log, game time 505.000 s (frame 2000)\n", out)
        logs, page = chart_logs(os.path.join(self.dir, "rimtor_log_b_vs_rimtor_log_a.html"))
        np.testing.assert_allclose(logs[0]["markers"], [1.0], atol=1e-9)
        np.testing.assert_allclose(logs[1]["markers"], [0.0, 5.0], atol=1e-9)
        self.assertIn("<td>B2</td><td>5.000 s</td>", page)

        code, out, _ = run("compare", b, self.write(fixture.lap_frames(N), "rimtor_log_c.bin"))
        self.assertEqual(code, 0)
        self.assertIn("Markers in B: none\n", out)


def fixture_log(frames):
    from rimtor_log_analyzer.reader import LogData
    return LogData("x.bin", [], {}, frames, 1, 0, 0)


if __name__ == "__main__":
    unittest.main()
