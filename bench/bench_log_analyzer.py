#!/usr/bin/python3
"""Time and peak memory of the log analyzer on a generated long log.

    bench/bench_log_analyzer.py [--minutes 60] [--keep DIR]

Generates a log of that many minutes at 400 frames/s (the force computation's rate), then runs
`info` (read + summary) and `analyze-full` (with plots), each in its own interpreter, and
prints wall time and the child's peak resident memory next to the raw frame bytes.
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


def run(argv):
    """(wall seconds, peak RSS bytes of this child alone)."""
    env = dict(os.environ, PYTHONPATH=TOOLS, MPLBACKEND="Agg", PYTHONDONTWRITEBYTECODE="1")
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execve(argv[0], argv, env)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed with status {status}")
    return wall, usage.ru_maxrss * 1024


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--minutes", type=float, default=60.0)
    p.add_argument("--keep", help="directory for the generated log (kept)")
    p.add_argument("--skip-full", action="store_true", help="only read and info")
    args = p.parse_args()

    work = args.keep or tempfile.mkdtemp(prefix="rimtor_bench_analyzer_")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"rimtor_log_bench_{args.minutes:g}min.bin")
    try:
        if not os.path.exists(path):
            t = time.monotonic()
            frames = write_long_log(path, args.minutes * 60.0)
            print(f"generated {frames} frames in {time.monotonic() - t:.1f} s", file=sys.stderr)
        size = os.path.getsize(path)
        frames = int(round(args.minutes * 60.0 * 400.0))
        raw_bytes = frames * FRAME_SIZE
        print(f"log: {args.minutes:g} min, {frames} frames, raw frames {raw_bytes / 1e6:.0f} MB, "
              f"file {size / 1e6:.0f} MB")
        py = "/usr/bin/python3"
        cases = [("read_log", [py, "-c", READ_ONLY, path]),
                 ("info", [py, "-m", "rimtor_log_analyzer", "info", path])]
        if not args.skip_full:
            cases.append(("analyze-full", [py, "-m", "rimtor_log_analyzer", "analyze-full", path,
                                           "--output-dir", os.path.join(work, "report")]))
        for name, argv in cases:
            wall, rss = run(argv)
            print(f"{name:<13} {wall:6.2f} s   peak RSS {rss / 1e6:7.0f} MB "
                  f"({rss / raw_bytes:.2f} x raw frames)")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
