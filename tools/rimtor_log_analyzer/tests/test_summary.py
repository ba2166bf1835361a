import unittest

import numpy as np

from rimtor_log_analyzer import summary
from rimtor_log_analyzer.reader import LogData

from . import fixture


def summarise(frames):
    return summary.compute(LogData("x.bin", [], {}, frames, 1, 0, 0))


class SummaryTest(unittest.TestCase):
    def test_advice_follows_what_the_log_shows(self):
        def clipping(f):
            f["Clipping"][:100] = 1
            f["FFBTotal"][:100] = 1.0

        def weak(f):
            f["FFBTotal"] *= 0.5

        def grip_fallback(f):
            f["WarnBits"][:50] = 0b010

        def stutter(f):
            f["Time"][500:] += 0.2  # 200 ms without frames

        def nan_load(f):
            f["LoadRR"][7] = np.nan

        cases = [
            ("clipping", clipping, "clips on 10.0% of frames"),
            ("headroom", weak, "headroom to raise Master Gain"),
            ("grip fallback", grip_fallback, "grip fallback on 5.0% of frames"),
            ("stutter", stutter, "1 gap(s) in the game time"),
            ("not a number", nan_load, "LoadRR (1 frames)"),
        ]
        for name, change, text in cases:
            with self.subTest(name):
                f = fixture.lap_frames(1000)
                change(f)
                s = summarise(f)
                self.assertTrue(any(text in a for a in s["advice"]), s["advice"])

    def test_peak_and_rms_ignore_values_that_are_not_numbers(self):
        f = fixture.lap_frames(800)
        f["FFBSoP"] = 2.0
        f["FFBSoP"][:4] = [np.inf, -np.inf, np.nan, -3.0]
        peak, rms = summarise(f)["components"]["FFBSoP"]
        self.assertEqual(peak, 3.0)
        self.assertAlmostEqual(rms, np.sqrt((9.0 + 796 * 4.0) / 797), places=6)

    def test_non_finite_counts_every_float_column_in_place(self):
        n = 2 * summary.NAN_SCAN_ROWS + 5
        f = fixture.lap_frames(n)
        edge = summary.NAN_SCAN_ROWS
        planted = {
            "DeltaTime": ([0, edge], np.nan),          # double column
            "Speed": ([edge - 1, edge], np.inf),       # first single column, across a pass
            "RawLoadRR": ([n - 1], -np.inf),
            "PhysicsRate": ([3, 4, n - 2], np.nan),    # last single column, before the bytes
        }
        for name, (rows, value) in planted.items():
            f[name][rows] = value
        f["Clipping"][:10] = 255                       # byte columns are not floats
        expected = {name: len(rows) for name, (rows, _) in planted.items()}
        self.assertEqual(summary.non_finite_counts(f), expected)
        self.assertEqual(summary.non_finite_counts(f[1:]),
                         dict(expected, DeltaTime=1))  # a view that starts inside the array
        self.assertEqual(summary.non_finite_counts(f[::2]),
                         {"DeltaTime": 2, "Speed": 1, "RawLoadRR": 1, "PhysicsRate": 1})
        self.assertEqual(summary.non_finite_counts(f[:0]), {})


if __name__ == "__main__":
    unittest.main()
