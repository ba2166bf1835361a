#!/usr/bin/python3
"""What the wheel does when the game's data is lost while the car is driving.

    bench/bench_game_loss.py [--build build] [--build-win build-win] [--runs 3] [--only NAME]

Scenarios, each with names of its own:
  truncate     a plain LMU_Data (the simulator) cut to 4096 bytes under the running program
  frozen-lock  the simulator stopped (SIGSTOP) with the game's lock word left busy
  bridge-crash the Windows simulator under Wine mirrored by rimtor-bridge.exe, the bridge killed
               with SIGKILL (its file stays, its heartbeat stops)
The real `rimtor --headless` drives the virtual wheel with its trace on. Printed per run: the
force when the event happened, the time from the event to the first command of 0, the longest
gap between wheel commands until then (the output ramps, so every tick sends one: a stalled loop
shows here), and any command above 1 % of full scale in the 3 s after it (a second pulse, e.g. a reconnection to stale data).
"""

import argparse
import glob
import mmap
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIRTUAL_WHEEL_GUID = "{52494D54-5649-5254-5748-45454C000001}"
AFTER_S = 3.0
PULSE = 100  # device units (1 % of full scale): the resampler's tail after a ramp stays below


def wine():
    for w in (os.environ.get("RIMTOR_WINE"), "/usr/lib/wine/wine64"):
        if w and os.path.exists(w):
            return w
    return "wine64"


def read_trace(path):
    out = []
    if os.path.exists(path):
        for line in open(path):
            parts = line.split()
            if len(parts) == 2:
                out.append((int(parts[0]), int(parts[1])))
    return out


def wait_for(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return False


def driving_force(trace_path, seconds=10.0):
    """Waits until the wheel receives a force of some size; True when it did."""
    def strong():
        t = read_trace(trace_path)
        return len(t) > 200 and abs(t[-1][1]) > 300
    return wait_for(strong, seconds)


def cleanup_names(suffix):
    for p in glob.glob(f"/dev/shm/*{suffix}*"):
        try:
            os.remove(p)
        except OSError:
            pass


def run(args, scenario, index):
    suffix = f"_loss_{scenario.replace('-', '_')}_{os.getpid()}_{index}"
    work = tempfile.mkdtemp(prefix="rimtor_bench_loss_")
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(f"last_device_guid={VIRTUAL_WHEEL_GUID}\nauto_start_logging=0\nlog_path=logs/\n")
    trace = os.path.join(work, "wheel.trace")
    procs = []
    env = dict(os.environ, WINEDEBUG="-all")
    if scenario == "bridge-crash":
        # A prefix of its own: its Wine server is never shared with the Windows tests.
        env["WINEPREFIX"] = os.path.join(args.build_win, "wineprefix-game-loss")
        sim = subprocess.Popen([wine(), os.path.join(args.build_win, "rimtor-sim.exe"), "--phase", "0.3",
                                "--duration", "0", "--quiet", "--name-suffix", suffix], cwd=work, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(sim)
        bridge = subprocess.Popen([wine(), os.path.join(args.build_win, "rimtor-bridge.exe"), "--quiet",
                                   "--name-suffix", suffix], cwd=work, env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(bridge)
        if not wait_for(lambda: os.path.exists(f"/dev/shm/RimtorBridge_LMU_Data{suffix}"), 90):
            return "the bridge published no file"
    else:
        sim = subprocess.Popen([os.path.join(args.build, "rimtor-sim"), "--phase", "0.3", "--duration", "0",
                                "--quiet", "--name-suffix", suffix], cwd=work)
        procs.append(sim)
        time.sleep(0.2)
    rimtor = subprocess.Popen([os.path.join(args.build, "rimtor"), "--headless", "--game-name-suffix", suffix,
                               "--wheel-trace", trace], cwd=work, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    procs.append(rimtor)
    try:
        if not driving_force(trace, 20):
            return "no force reached the wheel"
        t0 = time.monotonic_ns()
        if scenario == "truncate":
            os.truncate(f"/dev/shm/LMU_Data{suffix}", 4096)  # the simulator dies of its own SIGBUS
        elif scenario == "frozen-lock":
            sim.send_signal(signal.SIGSTOP)
            with open(f"/dev/shm/LMU_SharedMemoryLockData{suffix}", "r+b") as f:
                m = mmap.mmap(f.fileno(), 8)
                m[4:8] = struct.pack("<i", 1)  # mBusy: held by a game that never releases it
                m.close()
        else:
            os.kill(bridge.pid, signal.SIGKILL)
        time.sleep(AFTER_S + 0.3)
        alive = rimtor.poll() is None
        rimtor.send_signal(signal.SIGINT)
        try:
            rimtor.wait(5)
        except subprocess.TimeoutExpired:
            rimtor.kill()
        time.sleep(0.1)
        t = read_trace(trace)
        before = [m for (ns, m) in t if ns <= t0]
        after = [(ns, m) for (ns, m) in t if t0 < ns <= t0 + int(AFTER_S * 1e9)]
        zero_at = next((ns for ns, m in after if m == 0), None)
        if zero_at is None:
            return f"force {before[-1] if before else '?'}: never reached 0 in {AFTER_S} s (program alive: {alive})"
        stamps = [t0] + [ns for ns, _ in after if ns <= zero_at]
        gap = max(b - a for a, b in zip(stamps, stamps[1:])) / 1e6 if len(stamps) > 1 else float("nan")
        pulses = [(ns, m) for ns, m in after if ns > zero_at and abs(m) > PULSE]
        pulse = (f"second pulse {len(pulses)} cmds, peak {max(abs(m) for _, m in pulses)}, "
                 f"from {(pulses[0][0] - t0) / 1e6:.0f} ms") if pulses else "no second pulse"
        return (f"force {before[-1] if before else '?':>6} -> 0 in {(zero_at - t0) / 1e6:6.1f} ms, "
                f"longest command gap {gap:5.1f} ms, {pulse}; program alive: {alive}")
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                if p is sim:
                    p.send_signal(signal.SIGCONT)
                p.kill()
            p.wait()
        cleanup_names(suffix)
        subprocess.run(["rm", "-rf", work])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--build-win", default=os.path.join(ROOT, "build-win"))
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--only", choices=["truncate", "frozen-lock", "bridge-crash"])
    args = p.parse_args()
    args.build = os.path.abspath(args.build)
    args.build_win = os.path.abspath(args.build_win)
    for scenario in [args.only] if args.only else ["truncate", "frozen-lock", "bridge-crash"]:
        for i in range(args.runs):
            print(f"{scenario:<13} run {i + 1}: {run(args, scenario, i)}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
