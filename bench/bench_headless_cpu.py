#!/usr/bin/python3
"""CPU share of `rimtor --headless` while driving, against the game simulator.

    bench/bench_headless_cpu.py [--seconds 30] [--log] [--build build] [-- rimtor options]

Starts rimtor-sim (the game's real shared memory) and the real headless program on the virtual
wheel, waits until the player is driving, then reads the time each of the program's threads has
spent on a CPU (/proc/PID/task/TID/schedstat, nanoseconds) over the measuring window. Prints the
whole process's share of one core and each busy thread's, then what a bare 1 kHz sleep costs on
this machine (bench_sleep_floor). Needs the game's names free (no game or other simulator
running).
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIRTUAL_WHEEL_GUID = "{52494D54-5649-5254-5748-45454C000001}"


def thread_times(pid):
    """{tid: (name, ns on a CPU)} for the live threads of pid."""
    out = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(task + "/schedstat") as f:
                ns = int(f.read().split()[0])
            with open(task + "/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        out[int(os.path.basename(task))] = (name, ns)
    return out


def wait_for(path_glob, text, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for p in glob.glob(path_glob):
            with open(p, errors="replace") as f:
                if text in f.read():
                    return True
        time.sleep(0.1)
    return False


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seconds", type=float, default=30.0)
    p.add_argument("--log", action="store_true", help="arm telemetry logging (the writer runs too)")
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("rimtor_args", nargs="*")
    args = p.parse_args()
    args.build = os.path.abspath(args.build)

    work = tempfile.mkdtemp(prefix="rimtor_bench_cpu_")
    with open(os.path.join(work, "config.ini"), "w") as f:
        f.write(f"last_device_guid={VIRTUAL_WHEEL_GUID}\nlog_path=logs/\n")
        f.write("auto_start_logging=1\n" if args.log else "auto_start_logging=0\n")
    # Other test runs on this machine may hold the game's names for a while.
    for _ in range(120):
        if not os.path.exists("/dev/shm/LMU_Data"):
            break
        time.sleep(0.5)
    sim = subprocess.Popen([os.path.join(args.build, "rimtor-sim"), "--phase", "0.3",
                            "--duration", str(args.seconds + 15), "--quiet"])
    rimtor = None
    try:
        time.sleep(0.5)
        if sim.poll() is not None:
            sys.exit("the simulator did not start (is a game or another simulator running?)")
        rimtor = subprocess.Popen([os.path.join(args.build, "rimtor"), "--headless"]
                                  + args.rimtor_args, cwd=work, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        if not wait_for(os.path.join(work, "logs", "rimtor_debug_*.log"),
                        "[Game] User entered driving session", 15):
            sys.exit("the program never saw the player driving")
        time.sleep(1.0)  # past the session start's one-off work
        before = thread_times(rimtor.pid)
        t0 = time.monotonic()
        time.sleep(args.seconds)
        after = thread_times(rimtor.pid)
        wall = time.monotonic() - t0
        if sim.poll() is not None:
            sys.exit("the simulator ended inside the measuring window")
        rows = []
        for tid, (name, ns) in after.items():
            rows.append((ns - before.get(tid, (name, 0))[1], tid, name))
        rows.sort(reverse=True)
        total = sum(r[0] for r in rows)
        for line in open(glob.glob(os.path.join(work, "logs", "rimtor_debug_*.log"))[0]):
            if "Loop thread:" in line:
                print(line.strip())
        print(f"headless while driving, {wall:.1f} s: {100.0 * total / (wall * 1e9):.2f} % of one "
              f"core ({'logging' if args.log else 'not logging'})")
        for ns, tid, name in rows[:4]:
            if ns > 0:
                print(f"  thread {tid:<8} {name:<16} {100.0 * ns / (wall * 1e9):6.2f} %")
        floor = os.path.join(args.build, "bench_sleep_floor")
        if os.path.exists(floor):  # what the 1 kHz wake-up alone costs on this machine right now
            out = subprocess.run([floor, "10"], capture_output=True, text=True).stdout.strip().splitlines()
            if out:
                print(out[-1])
    finally:
        for proc in (rimtor, sim):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGINT if proc is rimtor else signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
