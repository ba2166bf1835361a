#!/usr/bin/python3
"""End-to-end latency from a game torque step to the wheel command.

    bench/bench_latency.py [--seconds 10] [--busy N] [--build build]

For each torque source (the game's 400 Hz FFB channel, torque_source=1; the 100 Hz steering-shaft
channel, torque_source=0) and each load (idle; N busy processes beside it, started and stopped
here; busy again with the program's real-time priority turned off), runs the game simulator in its
torque-step mode and the real `rimtor --headless` with the virtual wheel's trace. Both stamp with
the same monotonic clock, so for every step the time from the simulator's write to the first
wheel command past 10, 50 and 90 % of the step is read straight off the two files. Also prints
the interval between wheel commands while the output ramps after a step (every tick then sends
one, so a late tick of the 1 kHz loop shows as a longer interval).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIRTUAL_WHEEL_GUID = "{52494D54-5649-5254-5748-45454C000001}"
SOURCES = [("game FFB 400 Hz", 1), ("shaft 100 Hz", 0)]
LEVELS = (0.1, 0.5, 0.9)
SKIP_STEPS = 2        # the first steps meet a loop that is still settling in
MIN_STEP = 200        # wheel units; a smaller change is not a step worth timing


def wait_names_free(timeout=120.0):
    end = time.monotonic() + timeout
    while os.path.exists("/dev/shm/LMU_Data") and time.monotonic() < end:
        time.sleep(0.5)


def run_once(build, work, source, seconds, realtime):
    for name in ("steps.txt", "wheel.trace"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(f"last_device_guid={VIRTUAL_WHEEL_GUID}\nauto_start_logging=0\n"
                f"torque_source={source}\nlog_path=logs/\n")
    wait_names_free()
    sim = subprocess.Popen([os.path.join(build, "rimtor-sim"), "--phase", "0.3", "--duration",
                            str(seconds), "--quiet", "--torque-steps", "steps.txt"], cwd=work)
    time.sleep(0.2)
    if sim.poll() is not None:
        sys.exit("the simulator did not start (is a game or another simulator running?)")
    args = [os.path.join(build, "rimtor"), "--headless", "--wheel-trace", "wheel.trace"]
    if not realtime:
        args.append("--no-realtime")
    rimtor = subprocess.Popen(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sim.wait()
    time.sleep(0.3)
    rimtor.send_signal(signal.SIGINT)
    try:
        rimtor.wait(5)
    except subprocess.TimeoutExpired:
        rimtor.kill()
    priority = "?"
    logs = os.path.join(work, "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        for line in open(os.path.join(logs, name), errors="replace"):
            if "Loop thread:" in line:
                priority = line.split("Loop thread:", 1)[1].strip()
        os.remove(os.path.join(logs, name))
    steps = np.loadtxt(os.path.join(work, "steps.txt"), ndmin=2)
    trace = np.loadtxt(os.path.join(work, "wheel.trace"), dtype=np.int64, ndmin=2)
    return steps, trace, priority


def measure(steps, trace):
    """({level: [ms]}, [command intervals in ms while the output ramps])."""
    t, m = trace[:, 0], trace[:, 1]
    stamps = steps[:, 0].astype(np.int64)
    out = {p: [] for p in LEVELS}
    intervals = []
    for k in range(SKIP_STEPS, len(stamps) - 1):
        s, nxt = stamps[k], stamps[k + 1]
        before = np.searchsorted(t, s, side="right") - 1
        last = np.searchsorted(t, nxt, side="right") - 1
        if before < 0 or last <= before:
            continue
        base, final = m[before], m[last]
        delta = final - base
        if abs(delta) < MIN_STEP:
            continue
        window = slice(before + 1, last + 1)
        progress = (m[window] - base) / delta
        for p in LEVELS:
            hit = np.nonzero(progress >= p)[0]
            if hit.size:
                out[p].append((t[window][hit[0]] - s) / 1e6)
        # While the output ramps every tick brings a new command: their spacing shows late ticks.
        hit = np.nonzero(progress >= LEVELS[-1])[0]
        if hit.size:
            ramp = t[window][:hit[0] + 1]
            intervals.extend(np.diff(ramp) / 1e6)
    return out, intervals


def pct(values, q):
    return float(np.percentile(values, q)) if len(values) else float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seconds", type=float, default=10.0, help="steps per run, in seconds")
    p.add_argument("--busy", type=int, default=os.cpu_count() or 2,
                   help="busy processes beside the program in the loaded runs")
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = p.parse_args()
    args.build = os.path.abspath(args.build)

    work = tempfile.mkdtemp(prefix="rimtor_bench_latency_")
    loads = [("idle", 0, True), (f"busy x{args.busy}", args.busy, True),
             (f"busy x{args.busy}", args.busy, False)]
    print(f"{'torque source':<16} {'load':<9} {'loop thread':<34} {'steps':>5}  "
          + "  ".join(f"to {int(q * 100)}% p50/p99 ms" for q in LEVELS) + "  ramp cmd interval p99/max ms")
    busy = []
    try:
        for label, source in SOURCES:
            for load, n, realtime in loads:
                busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                        for _ in range(n)]
                try:
                    steps, trace, priority = run_once(args.build, work, source, args.seconds,
                                                      realtime)
                finally:
                    for b in busy:
                        b.kill()
                        b.wait()
                    busy = []
                lat, intervals = measure(steps, trace)
                counts = len(lat[0.5])
                cells = "  ".join(f"{pct(lat[q], 50):8.2f} / {pct(lat[q], 99):6.2f}   "
                                  for q in LEVELS)
                print(f"{label:<16} {load:<9} {priority[:34]:<34} {counts:>5}  {cells}"
                      f"{pct(intervals, 99):8.2f} / {pct(intervals, 100):6.2f}", flush=True)
    finally:
        for b in busy:
            b.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
