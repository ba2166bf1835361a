import base64
import os
import shutil
import tempfile
import unittest
from unittest import mock
import zlib

import numpy as np

from rimtor_log_analyzer import chart_data, summary
from rimtor_log_analyzer import scan as scan_mod
from rimtor_log_analyzer.envelope import Envelope, coarser, series_matrix
from rimtor_log_analyzer.reader import read_log
from rimtor_log_analyzer.scan import scan
from rimtor_log_analyzer.series import FIELDS

from . import fixture


def drive(n=5000):
    f = fixture.lap_frames(n, marker_at=(17, 4321), clip_from=n - 300)
    f["FFBShaftTorque"] = 12.0 * np.cos(f["Time"])
    f["WarnBits"][100:180] = 0b101
    f["Time"][3000:] += 0.3            # a pause
    f["LoadRR"][11] = np.nan
    f["FFBSoP"][2500] = -np.inf
    return f


class ScanTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_scan_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, data, name="rimtor_log_scan.bin"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_block_by_block_figures_equal_the_whole_log(self):
        # Blocks of 137 frames taken in batches of four (548): no figure may depend on where a
        # block or a batch ends.
        path = self.write(fixture.log_bytes(drive(), per_block=137))
        with mock.patch.object(scan_mod, "BATCH_FRAMES", 500):
            streamed = scan(path, progress=False)
        whole = summary.compute(read_log(path))
        self.assertIsNone(streamed.error)
        s = streamed.summary
        counts, edges = s.pop("output_histogram")
        counts_w, edges_w = whole.pop("output_histogram")
        np.testing.assert_array_equal(counts, counts_w)
        np.testing.assert_array_equal(edges, edges_w)
        self.assertEqual(s["blocks"], 37)
        self.assertEqual(len(s["markers"]), 2)
        self.assertEqual(s["gaps"], 1)
        for key in whole:
            if isinstance(whole[key], dict) and key not in ("session", "settings"):
                self.assertEqual(set(s[key]), set(whole[key]), key)
                for k in whole[key]:
                    np.testing.assert_allclose(s[key][k], whole[key][k], rtol=1e-12, err_msg=k)
            elif isinstance(whole[key], float):   # sums in another order: the last digits
                np.testing.assert_allclose(s[key], whole[key], rtol=1e-12, err_msg=key)
            else:
                self.assertEqual(s[key], whole[key], key)

    def test_damage_keeps_the_figures_before_it(self):
        good = fixture.log_bytes(fixture.lap_frames(400, clip_from=200))
        bad = bytearray(fixture.block(fixture.lap_frames(200)))
        bad[8:] = b"\xff" * (len(bad) - 8)
        r = scan(self.write(good + bytes(bad)), with_charts=True,
                 detail_dir=os.path.join(self.dir, "d"), progress=False)
        self.assertIn("corrupted", r.error)
        self.assertIn("400 frames before it", r.error)
        self.assertEqual(r.summary["frames"], 400)
        self.assertAlmostEqual(r.summary["clipping_share"], 0.5)
        self.assertEqual(len(r.charts.finish("d")["envelopes"][0]["t"]) > 0, True)


class EnvelopeTest(unittest.TestCase):
    def test_one_frame_spike_and_gaps_survive_any_block_split(self):
        f = fixture.lap_frames(1000)
        f["FFBBase"][503] = 40.0
        f["LoadFL"][:64] = np.nan        # a bucket without one finite value
        f["LoadFL"][64] = np.inf
        t = f["Time"] - f["Time"][0]
        col = FIELDS.index("FFBBase")
        load = FIELDS.index("LoadFL")
        results = []
        for split in (1000, 7, 64, 333):
            e = Envelope(64)
            for a in range(0, 1000, split):
                e.add(t[a:a + split], series_matrix(f[a:a + split]))
            results.append(e.finish())
        for bt, lo, hi in results:
            self.assertEqual(len(bt), 16)               # the last bucket is partial
            self.assertEqual(bt[7], t[7 * 64])
            self.assertEqual(hi[503 // 64, col], 40.0)
            self.assertTrue(np.isnan(lo[0, load]) and np.isnan(hi[0, load]))
            self.assertEqual(hi[1, load], 4000.0)      # inf is left out, not drawn
            np.testing.assert_array_equal(hi, results[0][2])
        # The coarser envelope made from the fine one is the one made from the frames.
        direct = Envelope(256)
        direct.add(t, series_matrix(f))
        for a, b in zip(coarser(results[0], 4), direct.finish()):
            np.testing.assert_array_equal(a, b)

    def test_detail_file_gives_back_every_value_within_one_step(self):
        values = np.array([[-3.0, np.nan], [0.25, 7.0], [12.0, 7.0], [-3.0, 7.0]],
                          dtype=np.float32)
        t = np.array([0.0, 0.0025, 0.005, 0.0075])
        body = chart_data.detail_json(t, values)
        raw = zlib.decompress(base64.b64decode(body["z"]), 31)
        n = body["n"]
        np.testing.assert_array_equal(np.frombuffer(raw[:4 * n], "<f4"), t.astype("<f4"))
        for k, (base, step) in enumerate(body["series"]):
            steps = np.cumsum(np.frombuffer(raw[4 * n + 2 * n * k:][:2 * n], "<u2"),
                              dtype=np.uint16)   # the page's wrapping sum
            back = np.where(steps == chart_data.NULL, np.nan, base + steps * step)
            np.testing.assert_allclose(back, values[:, k], atol=step / 2 + 1e-9)
        self.assertEqual(body["series"][1], [7.0, 1.0])   # a constant series

    def test_inlined_envelopes_stay_small_and_detail_files_cover_every_frame(self):
        self.assertEqual(chart_data.factors(30000), [1])
        self.assertEqual(chart_data.factors(4_320_000), [108, 3456])  # three hours at 400 Hz
        d = tempfile.mkdtemp(prefix="rimtor_detail_")
        try:
            n = chart_data.INLINE_BUCKETS + 5000      # just past what is inlined whole
            f = fixture.lap_frames(n)
            c = chart_data.ChartData(n, d, log_index=1)
            for a in range(0, n, 999):
                c.add(f["Time"][a:a + 999] - f["Time"][0], series_matrix(f[a:a + 999]))
            out = c.finish("x/detail")
            files = -(-n // chart_data.CHUNK_FRAMES)
            self.assertEqual(sorted(os.listdir(d)), [f"{k:05d}.js" for k in range(files)])
            np.testing.assert_allclose(out["detail"]["t0"],
                                       np.arange(files) * chart_data.CHUNK_FRAMES / 400.0)
            self.assertEqual([e["factor"] for e in out["envelopes"]], [2])
            with open(os.path.join(d, f"{files - 1:05d}.js")) as fh:
                text = fh.read()
            self.assertTrue(text.startswith(f'RIMTOR.chunk(1,{files - 1},{{"n":'))
            self.assertIn(f'"n":{n % chart_data.CHUNK_FRAMES},', text)  # the rest, none lost
        finally:
            shutil.rmtree(d, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
