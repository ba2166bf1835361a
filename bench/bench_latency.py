#!/usr/bin/python3
"""End-to-end latency from a game torque step to the wheel command, in both force-loop modes.

    bench/bench_latency.py [--seconds 10] [--busy N] [--build build] [--modes default,low]

For each mode (the default; low_latency=1), each torque source (the game's 400 Hz FFB channel,
torque_source=1; the 100 Hz steering-shaft channel, torque_source=0) and each load (idle; N busy
processes beside it, started and stopped here; busy again with the program's real-time priority
turned off), runs the game simulator in its torque-step mode and the real `rimtor --headless`
with the virtual wheel's trace. Both stamp with the same monotonic clock, so for every step the
time from the simulator's write to the first wheel command past 10, 50 and 90 % of the step is
read straight off the two files, and how far the wheel went beyond the step (overshoot, p99/max
over the steps). Also prints the interval between wheel commands while the output ramps after a
step (every tick then sends one, so a late tick of the 1 kHz loop shows as a longer interval),
and the program's CPU share over the run (start-up included).

Then, per mode, the simulator's game FFB carries a 20 Hz sine instead of the steps (idle, real
time): the level at the wheel of its 400 Hz images (380 and 420 Hz, the larger) relative to the
20 Hz itself, from the wheel trace laid on a 1 ms grid.

Every run uses names of its own (the simulator's --name-suffix, rimtor's --game-name-suffix), so
a game or other developers' runs on the same machine are neither met nor disturbed.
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
MODES = {"default": 0, "low": 1}
SINE_HZ = 20.0
LEVELS = (0.1, 0.5, 0.9)
SKIP_STEPS = 2        # the first steps meet a loop that is still settling in
MIN_STEP = 200        # wheel units; a smaller change is not a step worth timing
SUFFIX = f"_bench_latency_{os.getpid()}"  # the game objects' names of this run


def wait_names_free(timeout=120.0):
    end = time.monotonic() + timeout
    while os.path.exists("/dev/shm/LMU_Data" + SUFFIX) and time.monotonic() < end:
        time.sleep(0.5)


def run_once(build, work, source, seconds, realtime, low_latency, sine_hz=0.0):
    for name in ("steps.txt", "wheel.trace"):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(f"last_device_guid={VIRTUAL_WHEEL_GUID}\nauto_start_logging=0\n"
                f"torque_source={source}\nlow_latency={low_latency}\nlog_path=logs/\n")
    wait_names_free()
    sim_args = [os.path.join(build, "rimtor-sim"), "--phase", "0.3", "--duration", str(seconds),
                "--quiet", "--torque-steps", "steps.txt", "--name-suffix", SUFFIX]
    if sine_hz:
        sim_args += ["--torque-sine", str(sine_hz)]
    sim = subprocess.Popen(sim_args, cwd=work)
    time.sleep(0.2)
    if sim.poll() is not None:
        sys.exit("the simulator did not start")
    args = [os.path.join(build, "rimtor"), "--headless", "--wheel-trace", "wheel.trace",
            "--game-name-suffix", SUFFIX]
    if not realtime:
        args.append("--no-realtime")
    rimtor = subprocess.Popen(args, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    sim.wait()
    time.sleep(0.3)
    cpu = cpu_share(rimtor.pid, time.monotonic() - started)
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
    steps = None if sine_hz else np.loadtxt(os.path.join(work, "steps.txt"), ndmin=2)
    trace = np.loadtxt(os.path.join(work, "wheel.trace"), dtype=np.int64, ndmin=2)
    return steps, trace, priority, cpu


def cpu_share(pid, seconds):
    """Percent of one core the process has used (user + system) over `seconds`."""
    try:
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        return float("nan")
    return 100.0 * (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK") / seconds


def measure(steps, trace):
    """({level: [ms]}, [overshoot], [command intervals in ms while the output ramps])."""
    t, m = trace[:, 0], trace[:, 1]
    stamps = steps[:, 0].astype(np.int64)
    out = {p: [] for p in LEVELS}
    overshoot = []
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
        overshoot.append(max(0.0, float(progress.max()) - 1.0))
        # While the output ramps every tick brings a new command: their spacing shows late ticks.
        hit = np.nonzero(progress >= LEVELS[-1])[0]
        if hit.size:
            ramp = t[window][:hit[0] + 1]
            intervals.extend(np.diff(ramp) / 1e6)
    return out, overshoot, intervals


def image_level_db(trace, hz):
    """The larger 400 Hz image of a sine of `hz` at the wheel, in dB relative to the sine."""
    t, m = trace[:, 0], trace[:, 1].astype(float)
    # Commands come once per tick (an unchanged magnitude is not sent): each lands in its
    # millisecond, an empty millisecond holds the last command.
    slot = np.round((t - t[0]) / 1e6).astype(np.int64)
    y = np.empty(slot[-1] + 1)
    y[:] = np.nan
    y[slot] = m
    for i in range(1, len(y)):
        if np.isnan(y[i]):
            y[i] = y[i - 1]
    y = y[1000:-500]  # the start and the end of the drive
    n = np.arange(len(y))
    window = np.hanning(len(y))

    def amplitude(f):
        return abs(np.sum(window * y * np.exp(-2j * np.pi * f * n / 1000.0)))

    return 20 * np.log10(max(amplitude(400 - hz), amplitude(400 + hz)) / amplitude(hz))


def pct(values, q):
    return float(np.percentile(values, q)) if len(values) else float("nan")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seconds", type=float, default=10.0, help="steps per run, in seconds")
    p.add_argument("--busy", type=int, default=os.cpu_count() or 2,
                   help="busy processes beside the program in the loaded runs")
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--modes", default="default,low", help="comma-separated: default, low")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    modes = [m.strip() for m in args.modes.split(",") if m.strip()]
    for m in modes:
        if m not in MODES:
            sys.exit(f"unknown mode {m!r}: default or low")

    work = tempfile.mkdtemp(prefix="rimtor_bench_latency_")
    loads = [("idle", 0, True), (f"busy x{args.busy}", args.busy, True),
             (f"busy x{args.busy}", args.busy, False)]
    print(f"load average before: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    print(f"{'mode':<8} {'torque source':<16} {'load':<9} {'loop thread':<22} {'steps':>5}  "
          + "  ".join(f"to {int(q * 100)}% p50/p99 ms" for q in LEVELS)
          + "  overshoot p99/max %  ramp cmd interval p99/max ms  CPU %")
    busy = []
    try:
        for mode in modes:
            for label, source in SOURCES:
                for load, n, realtime in loads:
                    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                            for _ in range(n)]
                    try:
                        steps, trace, priority, cpu = run_once(args.build, work, source, args.seconds,
                                                          realtime, MODES[mode])
                    finally:
                        for b in busy:
                            b.kill()
                            b.wait()
                        busy = []
                    lat, overshoot, intervals = measure(steps, trace)
                    counts = len(lat[0.5])
                    cells = "  ".join(f"{pct(lat[q], 50):8.2f} / {pct(lat[q], 99):6.2f}   "
                                      for q in LEVELS)
                    over = [100 * o for o in overshoot]
                    print(f"{mode:<8} {label:<16} {load:<9} {priority[:22]:<22} {counts:>5}  {cells}"
                          f"{pct(over, 99):8.1f} / {pct(over, 100):5.1f}      "
                          f"{pct(intervals, 99):8.2f} / {pct(intervals, 100):6.2f}      {cpu:5.2f}",
                          flush=True)
        for mode in modes:
            _, trace, priority, _ = run_once(args.build, work, 1, args.seconds, True, MODES[mode],
                                          sine_hz=SINE_HZ)
            print(f"{mode:<8} game FFB {SINE_HZ:.0f} Hz sine, idle, {priority[:22]}: 400 Hz image "
                  f"at the wheel {image_level_db(trace, SINE_HZ):.1f} dB", flush=True)
        print(f"load average after: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    finally:
        for b in busy:
            b.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
