import unittest

import numpy as np

from rimtor_log_analyzer import summary
from rimtor_log_analyzer.reader import LogData

from . import fixture


def summarise(frames, header=None):
    return summary.compute(LogData("x.bin", [], header or {}, frames, 1, 0, 0))


def clipped_share(output):
    return float(np.mean(np.abs(output) > summary.CLIP_LEVEL))


def overdriven(n=8000, amplitude=1.3, gain=0.8):
    """A log whose output is a sine 30 % over full scale: it clips on about 30 % of frames."""
    f = fixture.lap_frames(n)
    f["FFBTotal"] = amplitude * np.sin(f["Time"] * 3.0)
    f["FFBShaftTorque"] = 15.0 * f["FFBTotal"] / gain
    f["Clipping"] = np.abs(f["FFBTotal"]) > summary.CLIP_LEVEL
    return f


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

    def test_advised_gain_brings_clipping_under_one_percent(self):
        header = {"Gain": "0.8", "Wheelbase Max Torque": "15", "Target Rim Torque": "10",
                  "Dynamic Normalization": "Disabled"}
        f = overdriven()
        s = summarise(f, header)
        self.assertGreater(s["clipping_share"], 0.25)
        advised = s["advised_gain"]
        # The output follows Master Gain: the same drive at the advised gain clips under 1 %,
        # and not by throwing away much more strength than needed.
        at_advised = f["FFBTotal"] * advised / 0.8
        self.assertLess(clipped_share(at_advised), 0.01)
        self.assertGreater(clipped_share(f["FFBTotal"] * (advised + 0.02) / 0.8), 0.005)
        text = " ".join(s["advice"])
        self.assertIn(f"Lower Master Gain to about {advised * 100:.0f} % (now 80 %)", text)
        self.assertIn("Target Rim Torque does not change it", text)
        self.assertIn("Wheelbase Max Torque (15.0 Nm)", text)
        lines = "\n".join(summary.format_text(s))
        self.assertIn("Master Gain 80 %, Wheelbase Max Torque 15.0 Nm, Target Rim Torque 10.0 Nm", lines)

    def test_advice_names_the_setting_that_scales_the_output(self):
        f = overdriven()
        cases = [
            # With Dynamic Normalization the car's peak is mapped onto the rim target.
            ("dynamic", {"Gain": "1", "Target Rim Torque": "12", "Dynamic Normalization": "Enabled"},
             "lower Target Rim Torque to about 9.1 Nm (now 12.0 Nm)"),
            # An older log without the gain still gets a number, as a share of the present value.
            ("no gain", {}, "Lower Master Gain to about 76 % of its present value"),
        ]
        for name, header, text in cases:
            with self.subTest(name):
                s = summarise(f, header)
                self.assertIn(text, " ".join(s["advice"]))
                self.assertIn("not in this log" if not header else "Target Rim Torque 12.0 Nm",
                              summary.torque_line(s))

    def test_clipping_per_ten_seconds_points_at_the_bad_stretch(self):
        f = fixture.lap_frames(12000, rate=400.0)  # 30 s
        f["FFBTotal"][4000:6000] = 1.2             # 10-15 s
        f["Clipping"][4000:6000] = 1
        s = summarise(f, {"Gain": "1"})
        shares = [round(c, 3) for _, _, c in s["clip_windows"]]
        self.assertEqual(shares, [0.0, 0.5, 0.0])
        self.assertIn("Clipping is worst at 10-20 s (50%)", " ".join(s["advice"]))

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
