import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from rimtor_log_analyzer import cli
from rimtor_log_analyzer.reader import read_log

from . import fixture

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _corrupt(block):
    return block[:8] + b"\xff" * (len(block) - 8)


def run(*argv):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        code = cli.main(list(argv))
    return code, out.getvalue(), err.getvalue()


class CliTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_cli_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, data, name="rimtor_log_2026-05-01_18-30-05_B_C_T.bin"):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_analyze_full_writes_report_beside_the_log(self):
        frames = fixture.lap_frames(2400, marker_at=(400, 2000), clip_from=2160)
        frames["WarnBits"][:240] = 0b001
        path = self.write(fixture.log_bytes(frames))
        code, out, err = run("analyze-full", path)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")
        self.assertIn("Frames: 2400 in 12 blocks", out)
        self.assertIn("frame rate 400.0 Hz", out)
        self.assertIn("Clipping: 10.00% of frames", out)
        self.assertIn("Lower Master Gain", out)
        self.assertIn("frame 400: 1.00 s into the log", out)
        self.assertIn("frame 2000: 5.00 s into the log", out)
        self.assertIn("tyre-load fallback: 240 frames (10.0%)", out)
        self.assertRegex(out, r"FFBBase\s+8\.000 /")
        self.assertIn("Gain 1", out)

        page = path[:-4] + "_report.html"
        self.assertIn("Report: " + page, out)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        images = re.findall(r"<img src='([^']+)'", html)
        self.assertEqual(len(images), 6)
        # Read top-down: summary, advice, then the plots; nothing points outside the folder.
        self.assertLess(html.index("Summary"), html.index("What to change"))
        self.assertLess(html.index("What to change"), html.index("<img"))
        self.assertNotIn(self.dir, html)
        for src in images:
            self.assertFalse(os.path.isabs(src), src)
        for src in images:
            png = os.path.join(self.dir, src)
            with open(png, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", src)
        self.assertIn("Lower Master Gain", html)

    def test_open_shows_the_page_as_one_argument(self):
        started = []

        class Recorder:
            def __init__(self, argv, **kwargs):
                started.append(argv)

        path = self.write(fixture.log_bytes(fixture.lap_frames(400)), "rimtor_log_a $(x) & b.bin")
        real = cli.subprocess.Popen
        cli.subprocess.Popen = Recorder
        try:
            code, out, err = run("analyze-full", "--open", path)
            code_plain, _, _ = run("analyze-full", path)
        finally:
            cli.subprocess.Popen = real
        self.assertEqual((code, code_plain), (0, 0), err)
        self.assertEqual(started, [["xdg-open", path[:-4] + "_report.html"]])

    def test_truncated_log_still_analysed(self):
        data = fixture.log_bytes(fixture.lap_frames(500))
        path = self.write(data[:-100])
        code, out, err = run("info", path)
        self.assertEqual(code, 0, err)
        self.assertIn("Frames: 400\n", out)
        self.assertRegex(out, r"Truncated last block: \d+ bytes ignored")

    def test_bad_input_one_line_exit_2(self):
        good = fixture.log_bytes(fixture.lap_frames(200))
        cases = [
            ("missing", None, "cannot read"),
            ("other format", b"PK\x03\x04 zip bytes", "not a Rimtor telemetry log"),
            ("no data start", fixture.header(data_start=False), "[DATA_START]"),
            ("impossible sizes", good + b"\xff\xff\xff\x7f\x17\x02\x00\x00", "impossible"),
            ("corrupted block", good + _corrupt(fixture.block(fixture.lap_frames(3))), "corrupted"),
        ]
        for name, data, text in cases:
            # analyze-full draws plots for the frames before damage: run it where there are none.
            commands = [["info"], ["export-csv"]] + ([["analyze-full"]] if name in (
                "missing", "other format", "no data start") else [])
            for command in commands:
                with self.subTest(name, command=command[0]):
                    path = (os.path.join(self.dir, "nothing.bin") if data is None
                            else self.write(data, "bad.bin"))
                    argv = command + [path]
                    if command[0] == "export-csv":
                        argv.append(os.path.join(self.dir, "bad.csv"))
                    code, out, err = run(*argv)
                    self.assertEqual(code, 2)
                    self.assertEqual(err.count("\n"), 1, err)
                    self.assertIn(text, err)
                    self.assertNotIn("Traceback", err)
                    if name in ("impossible sizes", "corrupted block") and command[0] == "info":
                        self.assertIn("Frames: 200\n", out)  # what came before the damage

    def test_csv_export_reads_back_bit_for_bit(self):
        frames = fixture.lap_frames(300, marker_at=(5,))
        frames["RawLoadRR"] = 1.0 / 3.0
        path = self.write(fixture.log_bytes(frames))
        csv = os.path.join(self.dir, "rimtor_log_export.csv")
        code, out, err = run("export-csv", path, csv)
        self.assertEqual(code, 0, err)
        self.assertIn("Wrote 300 frames", out)
        back = read_log(csv)
        self.assertEqual(back.frames.tobytes(), frames.tobytes())
        self.assertEqual(back.header["Track"], "Test Ring")

        code, _, err = run("export-csv", path, os.path.join(self.dir, "no", "such", "dir.csv"))
        self.assertEqual(code, 2)
        self.assertIn("cannot write", err)

    def test_module_entry_point_without_traceback(self):
        # As the launcher runs it: a separate interpreter, PYTHONPATH at the tools directory.
        env = dict(os.environ, PYTHONPATH=TOOLS_DIR)
        bad = self.write(b"garbage\n", "garbage.bin")
        p = subprocess.run([sys.executable, "-m", "rimtor_log_analyzer.cli", "info", bad],
                           env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 2)
        self.assertEqual(len(p.stderr.strip().splitlines()), 1, p.stderr)
        self.assertNotIn("Traceback", p.stderr)


if __name__ == "__main__":
    unittest.main()
