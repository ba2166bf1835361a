import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from rimtor_log_analyzer import cli, report
from rimtor_log_analyzer.reader import read_log

from . import fixture

TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMMAND = os.path.join(TOOLS_DIR, "rimtor-analyze")


def run_command(*argv, pythonpath=None):
    """The command as a user runs it, in its own interpreter."""
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", MPLBACKEND="Agg")
    env.pop("PYTHONPATH", None)
    if pythonpath:
        env["PYTHONPATH"] = pythonpath
    return subprocess.run([COMMAND, *argv], env=env, capture_output=True, text=True, timeout=120)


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
        self.assertIn("#1  1.000 s into the log, game time 101.000 s (frame 400)", out)
        self.assertIn("#2  5.000 s into the log, game time 105.000 s (frame 2000)", out)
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
        # Offline: the chart library is inlined, nothing is fetched from elsewhere.
        self.assertIn("uPlot", html)
        self.assertNotRegex(html, r"(src|href)=['\"]?(https?:)?//")

    def test_unwritable_report_place_still_prints_the_figures(self):
        path = self.write(fixture.log_bytes(fixture.lap_frames(2400, clip_from=2160)))
        not_a_dir = self.write(b"x", "a_file")
        code, out, err = run("report", path, "--output-dir", not_a_dir)
        self.assertEqual(code, 2)
        self.assertIn("Clipping: 10.00% of frames", out)
        self.assertIn("Lower Master Gain", out)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("cannot write the report", err)

    def test_open_shows_the_page_as_one_argument(self):
        started = []

        class Recorder:
            def __init__(self, argv, **kwargs):
                started.append(argv)

        path = self.write(fixture.log_bytes(fixture.lap_frames(400)), "rimtor_log_a $(x) & b.bin")
        real = report.subprocess.Popen
        report.subprocess.Popen = Recorder
        try:
            code, out, err = run("analyze-full", "--open", path)
            code_plain, _, _ = run("analyze-full", path)
        finally:
            report.subprocess.Popen = real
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


class CommandTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_command_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, frames, name, header=None):
        data = fixture.log_bytes(frames)
        if header is not None:
            data = header + data[len(fixture.header()):]
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_help_and_exit_codes(self):
        p = run_command("--help")
        self.assertEqual(p.returncode, 0, p.stderr)
        for command in ("report", "info", "export-csv", "compare"):
            self.assertIn(command, p.stdout)
            with self.subTest(command):
                h = run_command(command, "--help")
                self.assertEqual(h.returncode, 0, h.stderr)
                self.assertIn(f"usage: rimtor-analyze {command}", h.stdout)
        missing = os.path.join(self.dir, "missing.bin")
        cases = [
            ("no command", [], 2, "required"),
            ("unknown command", ["frobnicate"], 2, "invalid choice"),
            ("report of a missing file", ["report", missing], 2, "cannot read"),
            ("compare with a missing file", ["compare", missing, missing], 2, "cannot read"),
        ]
        for name, argv, code, text in cases:
            with self.subTest(name):
                p = run_command(*argv)
                self.assertEqual(p.returncode, code, p.stderr)
                self.assertIn(text, p.stderr)
                self.assertNotIn("Traceback", p.stderr)

    def test_report_without_matplotlib_still_summarises(self):
        # A module of that name that fails to import, first on the path: as if not installed.
        shim = os.path.join(self.dir, "shim")
        os.makedirs(shim)
        with open(os.path.join(shim, "matplotlib.py"), "w") as f:
            f.write("raise ImportError(\"No module named 'matplotlib'\")\n")
        path = self.write(fixture.lap_frames(2400, clip_from=2160), "rimtor_log_noplots.bin")
        p = run_command("report", path, pythonpath=shim)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertNotIn("Traceback", p.stderr)
        self.assertIn("Clipping: 10.00% of frames", p.stdout)
        self.assertIn("Lower Master Gain", p.stdout)
        self.assertIn("install python3-matplotlib", p.stdout)
        page = path[:-4] + "_report.html"
        with open(page, encoding="utf-8") as f:
            html = f.read()
        self.assertIn("python3-matplotlib", html)
        self.assertIn("RIMTOR.start(", html)   # the interactive charts need no matplotlib
        self.assertNotIn("<img", html)

    def test_compare_lists_the_changed_setting_and_both_logs(self):
        a = fixture.lap_frames(4000)
        b = fixture.lap_frames(6000, clip_from=5400)
        b["FFBBase"] *= 1.5
        header_b = fixture.header().replace(b"# Understeer Effect: 1.666",
                                            b"# Understeer Effect: 0.8")
        path_a = self.write(a, "rimtor_log_a.bin")
        path_b = self.write(b, "rimtor_log_b.bin", header=header_b)
        p = run_command("compare", path_a, path_b)
        self.assertEqual(p.returncode, 0, p.stderr)
        out = p.stdout
        self.assertRegex(out, r"Settings that differ:\n.*\n  Understeer Effect +1\.666 +0\.8\n"
                              r"Clipping: A 0\.00% of frames, B 10\.00%")
        self.assertNotIn("  Gain ", out.split("Clipping:")[0])   # unchanged settings are left out
        self.assertRegex(out, r"Base Torque +8\.000 / +[\d.]+ +12\.000 / ")
        advice_b = out.split("Advice for B:\n", 1)[1]
        self.assertIn("clips on 10.0% of frames", advice_b)
        page = os.path.join(self.dir, "rimtor_log_b_vs_rimtor_log_a.html")
        self.assertIn(page, out)
        with open(page, encoding="utf-8") as f:
            html = f.read()
        self.assertIn("<td>Understeer Effect</td><td>1.666</td><td>0.8</td>", html)
        self.assertIn('"name":"A"', html)
        self.assertIn('"name":"B"', html)

        same = run_command("compare", path_a, path_a)
        self.assertEqual(same.returncode, 0, same.stderr)
        self.assertIn("Settings: the same in both logs", same.stdout)


if __name__ == "__main__":
    unittest.main()
