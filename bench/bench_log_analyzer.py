#!/usr/bin/python3
"""Time and peak memory of the log analyzer on a generated long log.

    bench/bench_log_analyzer.py [--minutes 60] [--keep DIR] [--tools DIR] [--skip-full]

Generates a log of that many minutes at 400 frames/s (the force computation's rate), then runs
`info` (read + summary), `analyze-full` (the report, with plots) and `compare` (the log with
itself), each in its own interpreter, and prints wall time and the child's peak resident memory
next to the raw frame bytes, and the size of what the report wrote. --tools runs another copy
of the analyzer (e.g. an older one unpacked with `git archive`) for a before/after figure;
commands it does not have are skipped.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, TOOLS)

from rimtor_log_analyzer.layout import FRAME_SIZE  # noqa: E402
from rimtor_log_analyzer.tests.fixture import write_long_log  # noqa: E402

READ_ONLY = ("import sys, time; from rimtor_log_analyzer.reader import read_log; "
             "t = time.monotonic(); log = read_log(sys.argv[1]); "
             "print('read_log %.2f s' % (time.monotonic() - t), file=sys.stderr)")


def run(argv, tools):
    """(wall seconds, peak RSS bytes of this child alone)."""
    env = dict(os.environ, PYTHONPATH=tools, MPLBACKEND="Agg", PYTHONDONTWRITEBYTECODE="1")
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(devnull, 2)  # the progress lines
        os.execve(argv[0], argv, env)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {status}")
    return wall, usage.ru_maxrss * 1024


def disk_bytes(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, files in os.walk(folder)
               for f in files)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--minutes", type=float, default=60.0)
    p.add_argument("--keep", help="directory for the generated log (kept)")
    p.add_argument("--skip-full", action="store_true", help="only read and info")
    p.add_argument("--tools", default=TOOLS, help="the tools folder of the analyzer to run")
    args = p.parse_args()
    tools = os.path.abspath(args.tools)

    work = args.keep or tempfile.mkdtemp(prefix="rimtor_bench_analyzer_")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"rimtor_log_bench_{args.minutes:g}min.bin")
    try:
        if not os.path.exists(path):
            t = time.monotonic()
            # A marker every 5 minutes, as a driver pressing MARKER now and then.
            frames = write_long_log(path, args.minutes * 60.0, marker_every_s=300.0)
            print(f"generated {frames} frames in {time.monotonic() - t:.1f} s", file=sys.stderr)
        size = os.path.getsize(path)
        frames = int(round(args.minutes * 60.0 * 400.0))
        raw_bytes = frames * FRAME_SIZE
        print(f"log: {args.minutes:g} min, {frames} frames, raw frames {raw_bytes / 1e6:.0f} MB, "
              f"file {size / 1e6:.0f} MB")
        py = "/usr/bin/python3"
        module = [py, "-m", "rimtor_log_analyzer"]
        report_dir = os.path.join(work, "report")
        cases = [("read_log", [py, "-c", READ_ONLY, path]), ("info", module + ["info", path])]
        if not args.skip_full:
            cases.append(("analyze-full", module + ["analyze-full", path,
                                                    "--output-dir", report_dir]))
            if os.path.exists(os.path.join(tools, "rimtor_log_analyzer", "compare.py")):
                cases.append(("compare", module + ["compare", path, path,
                                                   "--output-dir", report_dir]))
        shutil.rmtree(report_dir, ignore_errors=True)  # its size is one run's
        for name, argv in cases:
            wall, rss = run(argv, tools)
            print(f"{name:<13} {wall:6.2f} s   peak RSS {rss / 1e6:7.0f} MB "
                  f"({rss / raw_bytes:.2f} x raw frames)")
            if name == "analyze-full":
                print(f"{'':<13} report on disk {disk_bytes(report_dir) / 1e6:.1f} MB")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
