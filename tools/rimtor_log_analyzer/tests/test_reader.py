import io
import os
import random
import shutil
import struct
import tempfile
import unittest

import numpy as np

from rimtor_log_analyzer.layout import FIELD_NAMES, FRAME_DTYPE, FRAME_SIZE
from rimtor_log_analyzer.reader import LogError, Progress, read_log

from . import fixture


class ReaderTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_reader_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, data, name="rimtor_log_test.bin"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_layout_matches_the_frame_offsets(self):
        # A few pinned positions of the 535-byte frame.
        expected = {"Time": 0, "Speed": 16, "RawLoadFL": 76, "SlipAngleFL": 204,
                    "CalcSlipAngleFront": 300, "FFBTotal": 420, "ApproxLoadRR": 524,
                    "PhysicsRate": 528, "Clipping": 532, "Marker": 534}
        for name, off in expected.items():
            self.assertEqual(FRAME_DTYPE.fields[name][1], off, name)
        self.assertEqual(FRAME_DTYPE.itemsize, FRAME_SIZE)
        self.assertEqual(len(FIELD_NAMES), 134)

    def test_reads_header_blocks_and_frames(self):
        frames = fixture.lap_frames(450, marker_at=(7,))
        log = read_log(self.write(fixture.log_bytes(frames)))
        self.assertEqual(log.frame_count, 450)
        self.assertEqual(log.blocks, 3)
        self.assertEqual(log.truncated_bytes, 0)
        self.assertEqual(log.frames.tobytes(), frames.tobytes())
        self.assertEqual(log.header["Vehicle"], "Test Car #7")
        self.assertEqual(log.header["Understeer Effect"], "1.666")
        self.assertEqual(log.header["Format"], "v1.2")
        self.assertEqual(list(np.nonzero(log.frames["Marker"])[0]), [7])

    def test_header_only_log_has_no_frames(self):
        log = read_log(self.write(fixture.header()))
        self.assertEqual(log.frame_count, 0)
        self.assertEqual(log.blocks, 0)

    def test_cut_off_last_block_is_tolerated(self):
        data = fixture.log_bytes(fixture.lap_frames(600))
        last = len(fixture.block(fixture.lap_frames(600)[400:]))
        for cut, why in [(last // 2, "inside the LZ4 data"), (last - 3, "inside the block header")]:
            with self.subTest(why):
                log = read_log(self.write(data[:len(data) - cut]))
                self.assertEqual(log.frame_count, 400)
                self.assertEqual(log.truncated_bytes, last - cut)

    def test_damage_reports_frames_before_it(self):
        good = fixture.log_bytes(fixture.lap_frames(400))
        second = fixture.block(fixture.lap_frames(200))
        c, u = struct.unpack_from("<II", second)
        corrupted = bytearray(second)
        for i in range(8, len(corrupted), 7):
            corrupted[i] ^= 0xA5
        cases = [
            ("not a whole number of frames", struct.pack("<II", c, u - 1) + second[8:],
             "whole number"),
            ("compressed larger than LZ4 allows", struct.pack("<II", u * 2, u) + second[8:],
             "impossible sizes"),
            ("zero sizes", struct.pack("<II", 0, 0), "whole number"),
            ("corrupted data", bytes(corrupted), "corrupted"),
        ]
        for name, damaged, text in cases:
            with self.subTest(name):
                with self.assertRaises(LogError) as cm:
                    read_log(self.write(good + damaged))
                self.assertIn(text, str(cm.exception))
                self.assertIn("400 frames before it", str(cm.exception))
                self.assertEqual(cm.exception.partial.frame_count, 400)

    def test_files_that_are_not_logs(self):
        cases = [
            ("empty", b"", "empty"),
            ("another format", b"\x89PNG\r\n\x1a\n" + b"\0" * 100, "not a Rimtor telemetry log"),
            ("no data start", fixture.header(data_start=False) + b"\0" * 64, "[DATA_START]"),
            ("other field list", fixture.header(fields=FIELD_NAMES[:-1]), "field list"),
        ]
        for name, data, text in cases:
            with self.subTest(name):
                with self.assertRaises(LogError) as cm:
                    read_log(self.write(data))
                self.assertIn(text, str(cm.exception))
        with self.assertRaises(LogError) as cm:
            read_log(os.path.join(self.dir, "missing.bin"))
        self.assertIn("cannot read", str(cm.exception))

    def test_random_bytes_give_a_log_or_a_clear_error(self):
        # Bounded and seeded: the same 600 files on every run. Whatever the bytes, the reader
        # returns a log or raises LogError; any other exception is a traceback for the user.
        rng = random.Random(17)
        good = fixture.log_bytes(fixture.lap_frames(450, marker_at=(7,)))
        head = fixture.header()

        def noise(n):
            return bytes(rng.getrandbits(8) for _ in range(n))

        def flipped(data):
            data = bytearray(data)
            for _ in range(rng.randint(1, 40)):
                data[rng.randrange(len(data))] = rng.getrandbits(8)
            return bytes(data)

        makers = [
            lambda: noise(rng.randint(0, 4000)),
            lambda: head + noise(rng.randint(0, 4000)),
            lambda: flipped(good),
            lambda: good[:rng.randrange(len(good))],
            lambda: flipped(good)[:rng.randrange(len(good))],
            lambda: head + struct.pack("<II", rng.getrandbits(32), rng.getrandbits(32)) + noise(rng.randint(0, 64)),
        ]
        path = os.path.join(self.dir, "rimtor_log_random.bin")
        for i in range(600):
            data = makers[i % len(makers)]()
            with open(path, "wb") as f:
                f.write(data)
            try:
                log = read_log(path)
            except LogError:
                continue
            except Exception as e:  # noqa: BLE001 - the failure this test looks for
                self.fail(f"case {i} ({len(data)} bytes, maker {i % len(makers)}): {type(e).__name__}: {e}")
            self.assertEqual(log.frames.dtype, FRAME_DTYPE)

    def test_long_log_is_read_whole_in_order(self):
        # Ten minutes of driving: 3,000 blocks into one array.
        path = os.path.join(self.dir, "rimtor_log_long.bin")
        n = fixture.write_long_log(path, 600.0)
        stream = io.StringIO()
        log = read_log(path, progress=Progress(stream, "Reading", after=0.0, every=0.0))
        self.assertEqual(log.frame_count, n)
        self.assertEqual(log.blocks, n // 200)
        t = log.frames["Time"]
        self.assertTrue(np.all(np.diff(t) > 0))
        self.assertAlmostEqual(t[0], 100.0)
        self.assertAlmostEqual(t[-1], 100.0 + (n - 1) / 400.0)
        np.testing.assert_array_equal(log.frames["FFBTotal"],
                                      (0.5 * np.sin(t)).astype(np.float32))
        lines = stream.getvalue().splitlines()
        self.assertEqual(len(lines), n // 200)
        self.assertTrue(lines[-1].startswith("Reading: 100% of 128 MB"), lines[-1])

    def test_corrupted_block_inside_a_long_log_keeps_the_blocks_before_it(self):
        # The array is sized for all 120 blocks; only the 60 before the damage are reported.
        good = fixture.log_bytes(fixture.lap_frames(12000))
        bad = bytearray(fixture.log_bytes(fixture.lap_frames(24000)))
        at = len(good)
        c = struct.unpack_from("<I", bad, at)[0]
        bad[at + 8:at + 8 + c] = b"\xff" * c
        with self.assertRaises(LogError) as cm:
            read_log(self.write(bytes(bad)))
        self.assertIn(f"block 61 at byte {at}", str(cm.exception))
        self.assertEqual(cm.exception.partial.frame_count, 12000)
        self.assertEqual(cm.exception.partial.frames.tobytes(),
                         fixture.lap_frames(12000).tobytes())


class ProgressTest(unittest.TestCase):
    def test_silent_for_quick_reads_then_rate_limited(self):
        now = [0.0]
        stream = io.StringIO()
        p = Progress(stream, "Reading x.bin", after=2.0, every=0.5, clock=lambda: now[0])
        steps = [(0.5, 10), (1.9, 20), (2.1, 30), (2.3, 40), (2.7, 50), (2.8, 100)]
        for t, done in steps:
            now[0] = t
            p(done, 100)
        self.assertEqual(stream.getvalue().splitlines(), [
            "Reading x.bin:  30% of 0 MB of frames",
            "Reading x.bin:  50% of 0 MB of frames",
            "Reading x.bin: 100% of 0 MB of frames",
        ])
        quick = io.StringIO()
        p = Progress(quick, "Reading", after=2.0, clock=lambda: 0.0)
        p(100, 100)
        self.assertEqual(quick.getvalue(), "")


if __name__ == "__main__":
    unittest.main()
