#!/usr/bin/env python3
"""Judges what one wheel's scenario in the virtual machine left in the results folder: the
kernel's view of the wheel (nodes.txt, dmesg), Rimtor's wheel trace and debug log, and the device
program's record. Every check compares within the one emulated run (Rimtor's trace against the
device record), never against the host's clock.

  judge.py --results DIR --wheel pid --check follows   one check: exit 0 when it holds
  judge.py --results DIR --figures pid g29             the figures of each wheel
  judge.py --list-checks                               the checks, for ctest
"""
import argparse
import bisect
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import device_record as dr  # noqa: E402

MS = 1_000_000
FF_CONSTANT = 0x52
FF_NAMES = {FF_CONSTANT: "constant", 0x60: "gain", 0x61: "autocenter"}

# Per personality: the driver that must bind, its line in the kernel log, how it turns an update
# into reports, and the sign of the device's force for a positive command (the project's
# convention: direction 0x4000, a positive level pushes towards the axis' positive end).
WHEELS = {
    "pid": {"driver": "hid-generic", "dmesg": "Force feedback for USB HID PID devices",
            "updates": "one report per update", "sign": +1, "rate": 500, "autocenter left": None},
    "g29": {"driver": "logitech", "dmesg": "Force feedback support for Logitech Gaming Wheels",
            "updates": "memoryless", "sign": +1, "rate": 250, "autocenter left": "off"},
}
# The memoryless layer sends once per kernel tick what it has then, through the same USB queue:
# a command held for five ticks (HZ 250) outlasts the queue's lag under emulation and must show.
MEMORYLESS_HOLD_NS = 20 * MS
# A steady force (the simulator holds each step for 300 ms; Rimtor's smoothing ramps into it and
# its output wanders by a few units) must reach the wheel within 20 ms.
STEADY_HOLD_NS = 100 * MS
PLATEAU_BAND = 0.02  # of full scale: two 8-bit steps
STEADY_ARRIVAL_NS = 20 * MS
# What the kernel says about the emulated machine itself, not about a driver: left out.
EMULATION_NOISE = ["hrtimer: interrupt took"]
UNCHANGED = "unchanged"  # a command the wheel needs nothing for: it has that level already


def percentile(values, p):
    if not values:
        return float("nan")
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


class Run:
    """One wheel's results, read once."""

    def __init__(self, results, wheel):
        self.wheel, self.driver_rules = wheel, WHEELS[wheel]
        self.dir = os.path.join(results, wheel)
        self.step = dr.FORCE_STEP[wheel]
        self.result = self._text("result").strip()
        self.nodes = [dict(kv.split("=", 1) for kv in line.split()) for line in self._lines("nodes.txt")]
        self.trace = [(int(a), int(b)) for a, b in (l.split() for l in self._lines("wheel.trace"))]
        self.events = dr.read_file(wheel, os.path.join(self.dir, "device.rec")) \
            if os.path.exists(os.path.join(self.dir, "device.rec")) else []
        self.forces = dr.device_forces(self.events)
        logs = sorted(glob.glob(os.path.join(self.dir, "rimtor", "logs", "*.log")))
        self.log = open(logs[-1], errors="replace").read() if logs else ""
        self.rc = self._text("rimtor.rc").strip()
        self.kernel_log = self._kernel_section(results)

    def _text(self, name):
        path = os.path.join(self.dir, name)
        return open(path, errors="replace").read() if os.path.exists(path) else ""

    def _lines(self, name):
        return [l for l in self._text(name).splitlines() if l.strip()]

    def _kernel_section(self, results):
        path = os.path.join(results, "dmesg.txt")
        lines = open(path, errors="replace").read().splitlines() if os.path.exists(path) else []
        out, inside = [], False
        for line in lines:
            if "kernel-test: begin %s" % self.wheel in line:
                inside = True
            elif "kernel-test: end %s" % self.wheel in line:
                inside = False
            elif inside:
                out.append(line)
        return out

    def node(self):
        for n in self.nodes:
            if n.get("driver") == self.driver_rules["driver"]:
                return n
        return None

    def offers(self):
        """Force-feedback codes the wheel's node offers (its sysfs capabilities/ff bits)."""
        node = self.node()
        if not node:
            return set()
        words = [int(w, 16) for w in node["ff"].split(",")][::-1]  # least significant word first
        return {64 * i + b for i, w in enumerate(words) for b in range(64) if (w >> b) & 1}

    def expected(self, magnitude):
        return self.driver_rules["sign"] * magnitude / 10000

    def driving(self):
        """The commands from the first non-zero one on (before it the game is still loading)."""
        first = next((i for i, (_, m) in enumerate(self.trace) if m != 0), len(self.trace))
        return self.trace[first:]

    def matches(self):
        """For each command of the trace: (ns, magnitude, ns of the report that carried it, or
        None, or UNCHANGED)."""
        if not hasattr(self, "_matches"):
            self._matches = self._match()
        return self._matches

    def _match(self):
        tol = self.step + 1e-9
        out = []
        if self.driver_rules["updates"] == "one report per update":
            # In order: each command that changes the level has its own report (the first update
            # may repeat the level the effect was created with: the driver then sends nothing); a
            # report matching no command is skipped.
            forces, j = self.forces, 0
            start = self.trace[0][0] if self.trace else 0
            created = [f for ns, f in forces if ns < start]
            previous = round(created[-1] * 10000) if created else None
            for ns, m in self.trace:
                if m == previous:
                    out.append((ns, m, UNCHANGED))
                    continue
                previous = m
                k = j
                while k < len(forces) and k < j + 64 and not (forces[k][0] >= ns and abs(forces[k][1] - self.expected(m)) <= tol):
                    k += 1
                if k < len(forces) and k < j + 64:
                    out.append((ns, m, forces[k][0]))
                    j = k + 1
                else:
                    out.append((ns, m, None))
        else:
            # The driver plays what it has at each tick: a command shows in a report after it with
            # its level; one replaced within a few ticks may never show (merged), one held for
            # MEMORYLESS_HOLD_NS must.
            forces, j = self.forces, 0
            for i, (ns, m) in enumerate(self.trace):
                held = i + 1 == len(self.trace) or self.trace[i + 1][0] - ns >= MEMORYLESS_HOLD_NS
                window = STEADY_HOLD_NS if held else STEADY_ARRIVAL_NS
                while j < len(forces) and forces[j][0] < ns:
                    j += 1
                if j > 0 and abs(forces[j - 1][1] - self.expected(m)) <= tol:
                    out.append((ns, m, UNCHANGED))  # the wheel has that level already
                    continue
                k = j
                while k < len(forces) and abs(forces[k][1] - self.expected(m)) > tol and forces[k][0] < ns + window:
                    k += 1
                shown = k < len(forces) and forces[k][0] < ns + window and abs(forces[k][1] - self.expected(m)) <= tol
                out.append((ns, m, forces[k][0] if shown else None))
        return out

    def held(self, min_ns):
        """Indices of trace commands that stayed at least min_ns (the last one always)."""
        t = self.trace
        return [i for i in range(len(t)) if i == len(t) - 1 or t[i + 1][0] - t[i][0] >= min_ns]

    def required(self):
        """Indices of the commands the wheel must get: every one where each update is a report;
        under the memoryless layer the ones held for MEMORYLESS_HOLD_NS."""
        if self.driver_rules["updates"] == "one report per update":
            return [i for i, (_, _, r) in enumerate(self.matches()) if r is not UNCHANGED]
        return self.held(MEMORYLESS_HOLD_NS)

    def steady_arrivals(self):
        """For each steady force (a command after which the trace stays within PLATEAU_BAND for
        STEADY_HOLD_NS, the ramp before it having been outside): (ns, magnitude, ms until the first
        report in that band; 0 when the wheel was in it already; None when it never came)."""
        times = [ns for ns, _ in self.forces]
        out, i = [], 0
        while i < len(self.trace):
            ns, m = self.trace[i]
            target = self.expected(m)
            k = i
            while k < len(self.trace) and abs(self.expected(self.trace[k][1]) - target) <= PLATEAU_BAND:
                k += 1
            end = self.trace[k][0] if k < len(self.trace) else self.trace[-1][0]
            if end - ns < STEADY_HOLD_NS:
                i += 1
                continue
            j = bisect.bisect_left(times, ns)
            if j > 0 and abs(self.forces[j - 1][1] - target) <= PLATEAU_BAND:
                out.append((ns, m, 0.0))
            else:
                while j < len(times) and times[j] <= end and abs(self.forces[j][1] - target) > PLATEAU_BAND:
                    j += 1
                out.append((ns, m, (times[j] - ns) / MS if j < len(times) and times[j] <= end else None))
            i = max(k, i + 1)
        return out

    def unexplained(self):
        """Device forces during the run that no command of the last 100 ms (or the one before
        them) explains within one device step: (ns, force, nearest error)."""
        out = []
        if not self.trace:
            return out
        for ns, f in self.forces:
            if ns < self.trace[0][0]:
                continue  # the effect's creation and the driver's own probe
            cands = [m for t, m in self.trace if ns - 100 * MS <= t <= ns]
            before = [m for t, m in self.trace if t < ns - 100 * MS]
            if before:
                cands.append(before[-1])
            err = min(abs(f - self.expected(m)) for m in cands) if cands else 1.0
            if err > self.step + 1e-9:
                out.append((ns, f, err))
        return out

    def max_error(self):
        """Largest |device force - command| over the reports matched to their commands."""
        by_ns = {ns: f for ns, f in self.forces}
        errs = [abs(by_ns[r] - self.expected(m)) for _, m, r in self.matches() if isinstance(r, int)]
        return max(errs) if errs else float("nan")

    def kernel_warnings(self):
        # Levels 0-4 (emergency to warning) in the raw log, and the queue's own complaint.
        return [l for l in self.kernel_log if (re.match(r"<[0-4]>", l) or "output queue full" in l)
                and not any(n in l for n in EMULATION_NOISE)]

    def figures(self):
        drive = self.driving()
        span = (drive[-1][0] - drive[0][0]) / 1e9 if len(drive) > 1 else float("nan")
        reports = [f for f in self.forces if drive and drive[0][0] <= f[0] <= drive[-1][0]]
        matched = self.matches()
        required = [matched[i] for i in self.required()]
        delays = [(r - ns) / MS for ns, _, r in matched if isinstance(r, int)]
        steady = [d for _, _, d in self.steady_arrivals() if d is not None]
        found, left = self.found_and_left()
        return {
            "driver": (self.node() or {}).get("driver", "-"),
            "offers": ", ".join(n for c, n in FF_NAMES.items() if c in self.offers()) or "-",
            "commands/s": len(drive) / span if span else float("nan"),
            "reports/s": len(reports) / span if span else float("nan"),
            "max error": self.max_error(),
            "step": self.step,
            "delay p50 ms": percentile(delays, 50),
            "delay p99 ms": percentile(delays, 99),
            "steady delay max ms": max(steady) if steady else float("nan"),
            "commands": len(self.trace),
            "lost": sum(1 for _, _, r in required if r is None),
            "merged by driver": sum(1 for _, _, r in matched if r is None) - sum(1 for _, _, r in required if r is None),
            "kernel warnings": len(self.kernel_warnings()),
            "found": ", ".join("%s %s" % kv for kv in sorted(found.items())) or "-",
            "left": ", ".join("%s %s" % kv for kv in sorted(left.items())) or "-",
            "effect duration ms": self.effect_duration() if self.wheel == "pid" else "-",
        }

    def wheel_state(self, until_ns):
        """Autocenter and gain as the host last set them before until_ns (absent: never set)."""
        state = {}
        for e in self.events:
            if e.ns >= until_ns:
                break
            if self.wheel == "g29" and e.name == "autocenter":
                state["autocenter"] = "on" if e.fields["on"] else "off"
            if self.wheel == "pid" and e.name == "operation" and e.fields["block"] == 1:  # the wheel's spring
                state["autocenter"] = "on" if e.fields["op"] != "stop" else "off"
            if e.name == "gain":
                state["gain"] = "%.2f" % e.fields["gain"]
        return state

    def found_and_left(self):
        """The wheel's state as the driver left it before Rimtor opened it, and after Rimtor."""
        opened = next((e.ns for e in self.events if e.name == "mark"), 0)
        return self.wheel_state(opened), self.wheel_state(float("inf"))

    def effect_duration(self):
        """The replay length the driver uploaded for Rimtor's effect, in ms (0xFFFF: endless)."""
        blocks = {e.fields["block"] for e in self.events if e.name == "force"}
        lengths = [e.fields["duration ms"] for e in self.events if e.name == "set effect" and e.fields["block"] in blocks]
        return lengths[-1] if lengths else None


# Checks: each returns a list of findings; empty means the check holds.

def check_binds(run):
    """The driver binds, the node offers FF_CONSTANT, Rimtor's enumeration lists the wheel."""
    bad = []
    if run.result != "ran":
        bad.append("scenario did not run: %s" % (run.result or "no result"))
    node = run.node()
    if not node:
        bad.append("no event node bound to %s: %s" % (run.driver_rules["driver"], run.nodes))
        return bad
    if FF_CONSTANT not in run.offers():
        bad.append("node %s has no FF_CONSTANT (ff=%s)" % (node["node"], node["ff"]))
    if not any(run.driver_rules["dmesg"] in l for l in run.kernel_log):
        bad.append("kernel log lacks '%s'" % run.driver_rules["dmesg"])
    if not os.path.exists(os.path.join(run.dir, "wheels.txt")) or not run._lines("wheels.txt"):
        bad.append("Rimtor's enumeration listed no wheel")
    return bad


def check_follows(run):
    """Rimtor drives the wheel and its force follows the trace within one device step, with the
    documented sign; a steady command reaches the wheel within 20 ms."""
    bad = []
    if "[DI] SUCCESS: Physical Device fully initialized" not in run.log:
        bad.append("Rimtor did not open the wheel (log: %s)" %
                   [l for l in run.log.splitlines() if "[DI" in l][-3:])
    drive = run.driving()
    if not drive or max(m for _, m in drive) < 1000 or min(m for _, m in drive) > -1000:
        bad.append("the trace lacks steps of both signs (%d commands)" % len(drive))
    wrong = run.unexplained()
    if wrong:
        bad.append("%d device forces match no command within one step, first: %s" % (len(wrong), wrong[:3]))
    late = [a for a in run.steady_arrivals() if a[2] is None or a[2] > STEADY_ARRIVAL_NS / MS]
    if late:
        bad.append("%d steady commands reached the wheel late or never (ns, magnitude, ms): %s" % (len(late), late[:5]))
    return bad


def check_no_warning(run):
    """No kernel warning while the wheel was plugged, and no failed update in Rimtor's log."""
    bad = ["kernel: %s" % l for l in run.kernel_warnings()]
    bad += ["rimtor: %s" % l for l in run.log.splitlines() if "[DI ERROR]" in l][:5]
    return bad


def check_no_lost_report(run):
    """Every update reaches the wheel: each command its own report (PID), or every command held
    for five kernel ticks shown (memoryless)."""
    matched = run.matches()
    lost = [matched[i][:2] for i in run.required() if matched[i][2] is None]
    return ["%d of %d commands never reached the wheel, first: %s" % (len(lost), len(matched), lost[:5])] if lost else []


def check_released(run):
    """Rimtor exits cleanly, and on exit the effect is stopped (and freed, where the wheel keeps
    effects): no force is left playing."""
    bad = []
    if run.rc != "0":
        bad.append("rimtor exited with %r" % run.rc)
    if "Clean Exit" not in run.log:
        bad.append("Rimtor's log lacks its clean exit")
    if not run.trace or not run.forces:
        return bad + ["no commands or no device forces"]
    last_cmd = run.trace[-1][0]
    if run.wheel == "pid":
        blocks = {e.fields["block"] for e in run.events if e.name == "force" and e.ns >= run.trace[0][0]}
        if len(blocks) != 1:
            return bad + ["forces went to blocks %s" % sorted(blocks)]
        block = blocks.pop()
        after = [e for e in run.events if e.ns > last_cmd and e.fields.get("block") == block]
        stop = next((i for i, e in enumerate(after) if e.name == "operation" and e.fields["op"] == "stop"), None)
        free = next((i for i, e in enumerate(after) if e.name == "block free"), None)
        if stop is None:
            bad.append("effect block %d was not stopped after the last command" % block)
        if free is None:
            bad.append("effect block %d was not freed" % block)
        if free is not None and any(e.name == "force" for e in after[free:]):
            bad.append("a force was sent to block %d after it was freed" % block)
    else:
        last = run.forces[-1]
        if last[0] < last_cmd or last[1] != 0.0:
            bad.append("the last force the wheel got is %.4f at %d (last command at %d)" % (last[1], last[0], last_cmd))
    return bad


def check_paced(run):
    """Rimtor updates the wheel at most as often as its driver takes updates (PID 500/s, the
    Logitech driver's kernel tick: 250/s), counted over every second of the trace."""
    rate = run.driver_rules["rate"]
    times = [ns for ns, _ in run.trace]
    worst, first = 0, 0
    for last in range(len(times)):
        while times[last] - times[first] >= 1000 * MS:
            first += 1
        worst = max(worst, last - first + 1)
    # One more than the rate: a window may hold both ends of its second.
    return ["%d commands within one second, more than %d" % (worst, rate + 1)] if worst > rate + 1 else []


def check_left_as_found(run):
    """Rimtor leaves the wheel's gain and autocenter as the driver had them (the Logitech wheel
    without a spring), and never writes the gain."""
    found, left = run.found_and_left()
    opened = next((e.ns for e in run.events if e.name == "mark"), 0)
    bad = []
    written = [e.fields["gain"] for e in run.events if e.name == "gain" and e.ns >= opened]
    if written:
        bad.append("the gain was written %d time(s) (last %.2f)" % (len(written), written[-1]))
    want = run.driver_rules["autocenter left"] or found.get("autocenter")
    if left.get("autocenter") != want:
        bad.append("autocenter left %s, want %s (found %s)" % (left.get("autocenter"), want, found.get("autocenter")))
    return bad


CHECKS = {"binds": check_binds, "follows": check_follows, "no_warning": check_no_warning,
          "no_lost_report": check_no_lost_report, "released": check_released, "paced": check_paced,
          "left_as_found": check_left_as_found}


def print_figures(results, wheels):
    rows = [(w, Run(results, w).figures()) for w in wheels]
    keys = list(rows[0][1]) if rows else []
    for k in keys:
        cells = []
        for _, f in rows:
            v = f[k]
            cells.append("%.4g" % v if isinstance(v, float) else str(v))
        print("  %-20s %s" % (k, "  |  ".join("%s: %s" % (w, c) for (w, _), c in zip(rows, cells))))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--results")
    ap.add_argument("--wheel", choices=sorted(WHEELS))
    ap.add_argument("--check", choices=sorted(CHECKS))
    ap.add_argument("--figures", nargs="*")
    ap.add_argument("--list-checks", action="store_true")
    args = ap.parse_args()
    if args.list_checks:
        print(";".join(CHECKS))
        return 0
    if args.figures is not None:
        print_figures(args.results, args.figures)
        return 0
    if not (args.results and args.wheel and args.check):
        ap.error("--results, --wheel and --check go together")
    run = Run(args.results, args.wheel)
    findings = CHECKS[args.check](run)
    print("%s %s: %s" % (args.wheel, args.check, " ".join(CHECKS[args.check].__doc__.split())))
    for k, v in run.figures().items():
        print("  %-20s %s" % (k, "%.4g" % v if isinstance(v, float) else v))
    for f in findings:
        print("FAIL: " + f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
