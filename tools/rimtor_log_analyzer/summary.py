"""Figures a driver can act on, computed from the decoded frames."""

import numpy as np

from .layout import FORCE_COMPONENTS, WARN_BITS

SETTING_KEYS = [
    "Gain", "Understeer Effect", "SoP Effect", "Lateral Load Effect", "Long Load Effect",
    "SoP Scale", "SoP Smoothing", "Optimal Slip Angle", "Optimal Slip Ratio", "Slope Detection",
    "Slope Sensitivity", "Slope Threshold", "Slope Alpha Threshold", "Slope Decay Rate",
    "Torque Passthrough", "Dynamic Normalization", "Auto Load Normalization",
    "Wheelbase Max Torque", "Target Rim Torque",
]
SESSION_KEYS = ["App Version", "Driver", "Vehicle", "Car Class", "Car Brand", "Track"]

CLIP_WARN_SHARE = 0.01    # clipping on more than 1% of frames flattens detail
CLIP_LEVEL = 0.99         # the program flags a frame as clipped above this |output|
CLIP_WINDOW_S = 10.0      # clipping is also shown per window of this length
HEADROOM_PEAK = 0.6       # a peak below 60% of full scale leaves strength unused
GAP_FACTOR = 3.0          # a frame spacing over 3x the median is a gap (stutter, pause)
# Markers listed, drawn and kept, at most: a driver sets a handful; a damaged log with the flag
# on every frame must not fill the memory, the report or the charts. The rest are only counted.
MAX_MARKERS = 1000


def _finite(x):
    x = np.asarray(x, dtype=np.float64)
    return x[np.isfinite(x)]


def _number(text):
    try:
        v = float(text)
    except (TypeError, ValueError):
        return None
    return v if np.isfinite(v) else None


def _percent(gain):
    return f"{gain * 100:.0f} %"


def clipping_windows(rel, clip, length=CLIP_WINDOW_S):
    """[(start s, end s, share clipped)] per window of `length` seconds of log time."""
    ok = np.isfinite(rel)
    rel, clip = rel[ok], clip[ok]
    if rel.size == 0:
        return []
    index = np.floor(rel / length).astype(np.int64)
    index -= index.min()
    frames = np.bincount(index)
    clipped = np.bincount(index, weights=clip.astype(np.float64), minlength=frames.size)
    t0 = float(np.floor(rel.min() / length) * length)
    return [(t0 + i * length, t0 + (i + 1) * length, float(clipped[i] / frames[i]))
            for i in range(frames.size) if frames[i]]


def _float_runs(dtype):
    """[(byte offset, value dtype, [names])] for runs of adjacent float fields of one type."""
    fields = sorted((off, name, t) for name, (t, off) in dtype.fields.items())
    runs = []
    for off, name, t in fields:
        if t.kind != "f":
            continue
        last = runs[-1] if runs else None
        if last and last[1] == t and last[0] + len(last[2]) * t.itemsize == off:
            last[2].append(name)
        else:
            runs.append((off, t, [name]))
    return runs


NAN_SCAN_ROWS = 16384  # rows per pass: a few MB, so every column of the pass hits the cache


def non_finite_counts(frames):
    """{column: frames whose value is NaN or infinite}, for the float columns that have any.

    The frames are read in place: each run of adjacent same-type columns is one strided 2-D
    view of the records, scanned a slice of rows at a time; no column is copied out.
    """
    n = len(frames)
    counts = {}
    if n == 0:
        return counts
    if not frames.flags.c_contiguous:
        frames = np.ascontiguousarray(frames)
    raw = frames.view(np.uint8)
    item = frames.dtype.itemsize
    for off, t, names in _float_runs(frames.dtype):
        cols = np.ndarray((n, len(names)), dtype=t, buffer=raw, offset=off,
                          strides=(item, t.itemsize))
        bad = np.zeros(len(names), dtype=np.int64)
        for a in range(0, n, NAN_SCAN_ROWS):
            bad += np.count_nonzero(~np.isfinite(cols[a:a + NAN_SCAN_ROWS]), axis=0)
        for name, k in zip(names, bad):
            if k:
                counts[name] = int(k)
    return counts


class Summary:
    """The figures of a log, gathered block by block.

    Per frame only what needs every value is kept: the time (f8), the clipping flag and |output|
    and |shaft torque| (f4) for the exact 99th percentiles: 17 bytes of the frame's 535. All
    other figures are running sums, counts and extremes.
    """

    _KEPT = (("Time", np.float64), ("Clipping", np.bool_), ("FFBTotal", np.float32),
             ("FFBShaftTorque", np.float32))

    def __init__(self):
        self.n = 0
        self.kept = {name: [] for name, _ in self._KEPT}
        self.marker_index = []
        self.marker_count = 0
        self.physics = [0.0, 0]
        self.max_speed = -np.inf
        self.warn_counts = np.zeros(len(WARN_BITS), dtype=np.int64)
        self.non_finite = {}
        names = ["FFBTotal"] + FORCE_COMPONENTS
        self.comp = {name: [0.0, 0.0, 0] for name in names}  # peak |v|, sum v*v, finite count

    def add(self, f):
        if len(f) == 0:
            return
        for name, dtype in self._KEPT:
            v = f[name]
            v = (v != 0) if dtype is np.bool_ else v
            if name in ("FFBTotal", "FFBShaftTorque"):
                v = np.abs(v)
            # A copy: a view would keep the whole block (535 bytes a frame) alive.
            self.kept[name].append(v.astype(dtype, copy=True))
        marked = np.nonzero(f["Marker"] != 0)[0]
        if marked.size:
            room = MAX_MARKERS - min(self.marker_count, MAX_MARKERS)
            if room:
                self.marker_index.append(marked[:room] + self.n)
            self.marker_count += int(marked.size)
        physics = _finite(f["PhysicsRate"])
        self.physics[0] += float(np.sum(physics))
        self.physics[1] += physics.size
        speed = _finite(f["Speed"])
        if speed.size:
            self.max_speed = max(self.max_speed, float(np.max(speed)))
        bits = f["WarnBits"]
        for k, (bit, _, _) in enumerate(WARN_BITS):
            self.warn_counts[k] += int(np.count_nonzero((bits >> bit) & 1))
        for name, count in non_finite_counts(f).items():
            self.non_finite[name] = self.non_finite.get(name, 0) + count
        for name, acc in self.comp.items():
            v = _finite(f[name])
            if v.size:
                acc[0] = max(acc[0], float(np.max(np.abs(v))))
                acc[1] += float(np.dot(v, v))
                acc[2] += v.size
        self.n += len(f)

    def _column(self, name):
        parts = self.kept[name]
        return np.concatenate(parts) if parts else np.zeros(0, dict(self._KEPT)[name])

    def result(self, header, blocks, truncated_bytes):
        n = self.n
        s = {"frames": n, "blocks": blocks, "truncated_bytes": truncated_bytes}
        s["session"] = {k: header.get(k, "") for k in SESSION_KEYS}
        s["settings"] = {k: header.get(k, "") for k in SETTING_KEYS}
        if n == 0:
            return s
        time = self._column("Time")
        t = _finite(time)
        duration = float(t[-1] - t[0]) if t.size > 1 else 0.0
        s["duration"] = duration
        s["frame_rate"] = (n - 1) / duration if duration > 0 else float("nan")
        dt = np.diff(t)
        if dt.size:
            med = float(np.median(dt))
            s["median_dt"] = med
            s["gaps"] = int(np.sum(dt > GAP_FACTOR * med)) if med > 0 else 0
            s["longest_gap"] = float(np.max(dt))
        del dt
        s["physics_rate"] = (self.physics[0] / self.physics[1] if self.physics[1]
                             else float("nan"))
        clip = self._column("Clipping")
        s["clipping_share"] = float(np.mean(clip))
        s["components"] = {name: (peak, float(np.sqrt(sq / count))) if count
                           else (float("nan"), float("nan"))
                           for name, (peak, sq, count) in self.comp.items()}
        s["output_peak"], s["output_rms"] = s["components"]["FFBTotal"]
        for key, name in (("output_p99", "FFBTotal"), ("shaft_p99", "FFBShaftTorque")):
            v = _finite(self._column(name))
            s[key] = float(np.quantile(v, 0.99)) if v.size else float("nan")
            if name == "FFBTotal":
                top = max(1.2, float(np.max(v)) * 1.02) if v.size else 1.2
                s["output_histogram"] = np.histogram(v, bins=80, range=(0, top))
        s["gain"] = _number(header.get("Gain"))
        s["wheelbase_max"] = _number(header.get("Wheelbase Max Torque"))
        s["target_rim"] = _number(header.get("Target Rim Torque"))
        s["dynamic_normalization"] = header.get("Dynamic Normalization", "") == "Enabled"

        rel = time - (t[0] if t.size else 0.0)
        s["clip_windows"] = clipping_windows(rel, clip)
        idx = np.concatenate(self.marker_index) if self.marker_index else []
        s["markers"] = [(int(i), float(rel[i]), float(time[i])) for i in idx]
        s["marker_count"] = self.marker_count
        s["warnings"] = [(label, int(c), int(c) / n, meaning)
                         for (_, label, meaning), c in zip(WARN_BITS, self.warn_counts)]
        s["non_finite"] = dict(self.non_finite)
        s["max_speed_kmh"] = self.max_speed * 3.6 if np.isfinite(self.max_speed) else float("nan")
        s["advice"] = advice(s)
        return s


def compute(log):
    """The figures of frames already in memory (LogData)."""
    acc = Summary()
    acc.add(log.frames)
    return acc.result(log.header, log.blocks, log.truncated_bytes)


def output_scale_for_clipping(s):
    """The factor on the output that leaves clipping under 1 % of frames: it brings the 99th
    percentile of |output| down to the clipping level. The output scales with Master Gain."""
    p99 = s.get("output_p99", float("nan"))
    if not np.isfinite(p99) or p99 <= CLIP_LEVEL:
        return None
    return CLIP_LEVEL / p99


def _clipping_advice(s, share):
    scale = output_scale_for_clipping(s)
    text = f"The output clips on {share * 100:.1f}% of frames: detail is lost at the limit."
    if scale is None:
        return [text + " Lower Master Gain."]
    gain = s.get("gain")
    # Rounded down to a whole percent, so the advised gain stays on the safe side.
    if gain is not None and gain > 0:
        advised = np.floor(gain * scale * 100) / 100
        s["advised_gain"] = float(advised)
        text += (f" Lower Master Gain to about {_percent(advised)} (now {_percent(gain)}): that "
                 "brings clipping under 1 %.")
    else:
        s["advised_gain_factor"] = float(np.floor(scale * 100) / 100)
        text += (f" Lower Master Gain to about {scale * 100:.0f} % of its present value: that "
                 "brings clipping under 1 %.")
    out = [text]
    target, wheelbase = s.get("target_rim"), s.get("wheelbase_max")
    if target is not None and s.get("dynamic_normalization"):
        out.append(f"Or, keeping Master Gain: lower Target Rim Torque to about "
                   f"{np.floor(target * scale * 10) / 10:.1f} Nm (now {target:.1f} Nm).")
    elif wheelbase is not None:
        shaft = s.get("shaft_p99", float("nan"))
        torque = (f"the car's steering torque (99 % of frames under {shaft:.1f} Nm) "
                  if np.isfinite(shaft) else "the car's steering torque ")
        out.append(f"With Dynamic Normalization off the output is {torque}over Wheelbase Max "
                   f"Torque ({wheelbase:.1f} Nm) times Master Gain; Target Rim Torque does not "
                   "change it. Keep Wheelbase Max Torque at your wheel's real maximum.")
    windows = [w for w in s.get("clip_windows", []) if w[2] > CLIP_WARN_SHARE]
    if len(s.get("clip_windows", [])) > 1 and windows:
        worst = sorted(windows, key=lambda w: -w[2])[:3]
        out.append("Clipping is worst at " + ", ".join(
            f"{a:.0f}-{b:.0f} s ({c * 100:.0f}%)" for a, b, c in worst) + " into the log.")
    return out


def advice(s):
    out = []
    share = s.get("clipping_share", 0.0)
    peak = s.get("output_peak", float("nan"))
    gain = s.get("gain")
    if share > CLIP_WARN_SHARE:
        out += _clipping_advice(s, share)
    elif share == 0.0 and np.isfinite(peak) and 0 < peak < HEADROOM_PEAK:
        text = (f"The output never exceeds {peak * 100:.0f}% of full scale: there is "
                "headroom to raise Master Gain")
        if gain is not None and gain > 0:
            text += f" (to about {_percent(np.floor(gain * 0.9 / peak * 100) / 100)}, now {_percent(gain)})"
        out.append(text + ".")
    else:
        out.append(f"Clipping is under control ({share * 100:.1f}% of frames).")
    for label, count, frac, meaning in s.get("warnings", []):
        if count:
            out.append(f"{label} on {frac * 100:.1f}% of frames: {meaning}.")
    if s.get("non_finite"):
        worst = sorted(s["non_finite"].items(), key=lambda kv: -kv[1])[:5]
        out.append("Values that are not numbers (NaN/inf) in " + ", ".join(
            f"{k} ({v} frames)" for k, v in worst) + ": the figures above leave them out.")
    gaps = s.get("gaps", 0)
    if gaps:
        out.append(f"{gaps} gap(s) in the game time (longest {s['longest_gap'] * 1000:.0f} ms): "
                   "stutter or pauses; check the game's frame rate.")
    if s.get("truncated_bytes"):
        out.append(f"The last block was cut short ({s['truncated_bytes']} bytes ignored): the "
                   "program probably stopped without closing the log.")
    return out


def fmt(v, style):
    return "n/a" if not np.isfinite(v) else format(v, style)


def torque_line(s):
    def nm(v):
        return "not in this log" if v is None else f"{v:.1f} Nm"
    gain = s.get("gain")
    return (f"Master Gain {'not in this log' if gain is None else _percent(gain)}, "
            f"Wheelbase Max Torque {nm(s.get('wheelbase_max'))}, "
            f"Target Rim Torque {nm(s.get('target_rim'))}")


def headline(s):
    """The few lines a driver reads first."""
    if s["frames"] == 0:
        return ["The log holds no frames."]
    sess = s["session"]
    return [
        f"{sess.get('Vehicle', '')} at {sess.get('Track', '')}: {s['duration']:.0f} s, "
        f"{s['frames']} frames, top speed {fmt(s['max_speed_kmh'], '.0f')} km/h",
        f"Clipping on {s['clipping_share'] * 100:.1f}% of frames (output peak "
        f"{fmt(s['output_peak'], '.2f')}, 99 % of frames under {fmt(s['output_p99'], '.2f')})",
        torque_line(s),
    ]


def clock(seconds):
    """1:42:03.450 or 2:05.300 for a time of a minute or more; None below."""
    if not np.isfinite(seconds) or seconds < 60:
        return None
    ms = int(round(seconds * 1000))
    h, rest = divmod(ms, 3600000)
    m, rest = divmod(rest, 60000)
    sec = f"{rest / 1000:06.3f}"
    return f"{h}:{m:02d}:{sec}" if h else f"{m}:{sec}"


def marker_line(number, marker):
    i, rel, t = marker
    at = f"{fmt(rel, '.3f')} s into the log"
    if clock(rel):
        at += f" ({clock(rel)})"
    return f"#{number}  {at}, game time {fmt(t, '.3f')} s (frame {i})"


def marker_lines(s, title="Markers"):
    """The markers, one line each under a line with their count; one short line without any."""
    markers = s.get("markers", [])
    count = s.get("marker_count", len(markers))
    if not count:
        return [f"{title}: none"]
    head = f"{title}: {count}"
    if count > len(markers):
        head += f" (the first {len(markers)} listed)"
    return [head] + [f"  {marker_line(k + 1, m)}" for k, m in enumerate(markers)]


def format_text(s):
    """The summary as printed lines."""
    lines = []
    sess = s["session"]
    lines.append(f"Session: {sess.get('Vehicle', '')} ({sess.get('Car Brand', '')}, "
                 f"{sess.get('Car Class', '')}) at {sess.get('Track', '')}; "
                 f"driver {sess.get('Driver', '')}; app {sess.get('App Version', '')}")
    lines.append(f"Frames: {s['frames']} in {s['blocks']} blocks")
    if s["frames"] == 0:
        lines.append("The log holds no frames.")
        return lines
    lines.append(f"Duration: {s['duration']:.2f} s, frame rate {fmt(s['frame_rate'], '.1f')} Hz"
                 f" (physics rate reported {fmt(s['physics_rate'], '.1f')} Hz)")
    lines.append(f"Max speed: {fmt(s['max_speed_kmh'], '.0f')} km/h")
    lines.append(f"Clipping: {s['clipping_share'] * 100:.2f}% of frames; output peak "
                 f"{fmt(s['output_peak'], '.3f')}, 99th percentile "
                 f"{fmt(s['output_p99'], '.3f')}, RMS {fmt(s['output_rms'], '.3f')}")
    lines.append(torque_line(s))
    windows = s.get("clip_windows", [])
    if len(windows) > 1:
        lines.append(f"Clipping per {CLIP_WINDOW_S:.0f} s: " + ", ".join(
            f"{a:.0f}-{b:.0f} s {c * 100:.1f}%" for a, b, c in windows[:12])
            + (f" ... ({len(windows)} windows)" if len(windows) > 12 else ""))
    lines.append("Force components (peak / RMS):")
    for name, (peak, rms) in s["components"].items():
        unit = "" if name == "FFBTotal" else " Nm"
        lines.append(f"  {name:<20} {fmt(peak, '8.3f')} / {fmt(rms, '8.3f')}{unit}")
    lines += marker_lines(s)
    lines.append("Warnings:")
    for label, count, frac, _ in s["warnings"]:
        lines.append(f"  {label}: {count} frames ({frac * 100:.1f}%)")
    lines.append("Settings: " + ", ".join(f"{k} {v}" for k, v in s["settings"].items() if v))
    lines.append("Advice:")
    for a in s["advice"]:
        lines.append("  - " + a)
    return lines
