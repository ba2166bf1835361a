"""PNG plots of a log; markers are drawn on every time axis."""

import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

from .layout import FORCE_COMPONENTS  # noqa: E402
from .summary import CLIP_LEVEL, CLIP_WINDOW_S, clipping_windows, relative_time  # noqa: E402

MAX_POINTS = 20000  # per line; min/max envelope keeps spikes visible


def _decimate(t, y):
    n = len(t)
    if n <= MAX_POINTS:
        return t, y
    bucket = int(np.ceil(n / (MAX_POINTS / 2)))
    m = n // bucket
    tb = t[:m * bucket].reshape(m, bucket)
    yb = np.asarray(y[:m * bucket], dtype=np.float64).reshape(m, bucket)
    with np.errstate(invalid="ignore"):
        lo = np.nanmin(np.where(np.isfinite(yb), yb, np.nan), axis=1) if yb.size else yb
        hi = np.nanmax(np.where(np.isfinite(yb), yb, np.nan), axis=1) if yb.size else yb
    tt = np.repeat(tb[:, 0], 2)
    yy = np.empty(2 * m)
    yy[0::2] = lo
    yy[1::2] = hi
    return tt, yy


def _markers(ax, marker_times):
    for i, mt in enumerate(marker_times):
        ax.axvline(mt, color="tab:red", linestyle="--", linewidth=1.0,
                   label="marker" if i == 0 else None)


def _lines(ax, t, frames, names, labels=None, scale=1.0):
    for k, name in enumerate(names):
        tt, yy = _decimate(t, frames[name].astype(np.float64) * scale)
        ax.plot(tt, yy, linewidth=0.8, label=(labels[k] if labels else name))


def _finish(fig, axes, marker_times, path):
    for ax in axes:
        _markers(ax, marker_times)
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right", fontsize=7, ncol=2)
    axes[-1].set_xlabel("time in log (s)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def write_plots(frames, out_dir):
    """Writes the plots into out_dir; returns [(title, file name, what to look for)]."""
    os.makedirs(out_dir, exist_ok=True)
    t = relative_time(frames)
    markers = list(t[np.nonzero(frames["Marker"] != 0)[0]])
    made = []

    def save(fig, axes, name, title, look_for):
        _finish(fig, axes, markers, os.path.join(out_dir, name))
        made.append((title, name, look_for))

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 7), sharex=True)
    _lines(a1, t, frames, ["FFBTotal"], ["output (normalised)"])
    a1.axhline(0.99, color="grey", linewidth=0.6)
    a1.axhline(-0.99, color="grey", linewidth=0.6)
    a1.set_ylabel("output")
    a1.set_title("Output and force components")
    active = [n for n in FORCE_COMPONENTS if np.nanmax(np.abs(frames[n])) > 1e-6] \
        if len(frames) else []
    _lines(a2, t, frames, active or ["FFBBase"])
    a2.set_ylabel("Nm")
    save(fig, [a1, a2], "output_components.png", "Output and force components over time",
         "Where the output touches the grey lines it clips; the component that is largest there "
         "is the one to turn down.")

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 6), sharex=True)
    # The game's own pedal and wheel values (0..1, -1..1), not the program's extrapolation.
    _lines(a1, t, frames, ["RawSteering", "RawThrottle", "RawBrake"], ["steering", "throttle", "brake"])
    a1.set_ylabel("input")
    a1.set_title("Driver inputs")
    _lines(a2, t, frames, ["Speed"], ["speed (km/h)"], scale=3.6)
    a2.set_ylabel("km/h")
    save(fig, [a1, a2], "driver_inputs.png", "Driver inputs and speed",
         "Ties the moments of clipping above to braking, corners and straights.")

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 6), sharex=True)
    _lines(a1, t, frames, ["CalcGripFront", "CalcGripRear"], ["front grip", "rear grip"])
    a1.set_ylabel("grip")
    a1.set_title("Grip and slip")
    _lines(a2, t, frames, ["CalcSlipAngleFront", "CalcSlipAngleRear", "SlipRatioFL",
                           "SlipRatioRL"],
           ["front slip angle", "rear slip angle", "slip ratio FL", "slip ratio RL"])
    a2.set_ylabel("rad / ratio")
    save(fig, [a1, a2], "grip_slip.png", "Grip and slip",
         "Front grip falling below rear grip is understeer; the opposite is oversteer.")

    fig, a1 = plt.subplots(1, 1, figsize=(12, 4))
    _lines(a1, t, frames, ["LoadFL", "LoadFR", "LoadRL", "LoadRR"])
    a1.set_ylabel("N")
    a1.set_title("Tyre loads")
    save(fig, [a1], "loads.png", "Tyre loads",
         "Loads near zero are a wheel in the air (kerbs); a flat line may be the load fallback.")

    windows = clipping_windows(t, frames["Clipping"] != 0) if len(frames) else []
    fig, a1 = plt.subplots(1, 1, figsize=(12, 3.5))
    if windows:
        starts = [w[0] for w in windows]
        shares = [w[2] * 100 for w in windows]
        colours = ["tab:red" if v > 1.0 else "tab:green" for v in shares]
        a1.bar(starts, shares, width=CLIP_WINDOW_S * 0.9, align="edge", color=colours)
    a1.axhline(1.0, color="grey", linewidth=0.8, label="1 %")
    a1.set_ylabel("% of frames clipped")
    a1.set_title(f"Clipping per {CLIP_WINDOW_S:.0f} s")
    save(fig, [a1], "clipping_windows.png", f"Clipping per {CLIP_WINDOW_S:.0f} s",
         "Red bars clip on more than 1 % of frames: look up what the car did then in the plots above.")

    fig, ax = plt.subplots(1, 1, figsize=(8, 4))
    v = np.abs(frames["FFBTotal"].astype(np.float64))
    v = v[np.isfinite(v)]
    top = max(1.2, float(np.max(v)) * 1.02) if v.size else 1.2
    counts, edges = np.histogram(v, bins=80, range=(0, top))
    # A log scale, so the few clipped frames stay visible beside the many small ones.
    colours = ["tab:red" if e >= CLIP_LEVEL else "tab:blue" for e in edges[:-1]]
    ax.bar(edges[:-1], np.maximum(counts, 0), width=np.diff(edges), align="edge", color=colours)
    ax.set_yscale("log")
    ax.axvline(CLIP_LEVEL, color="tab:red", linewidth=1.0, label=f"clipping ({CLIP_LEVEL})")
    share = float(np.mean(frames["Clipping"] != 0)) * 100 if len(frames) else 0.0
    ax.set_title(f"|output| distribution, clipped on {share:.1f}% of frames")
    ax.set_xlabel("|output|")
    ax.set_ylabel("frames (log scale)")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "clipping_histogram.png"), dpi=90)
    plt.close(fig)
    made.append(("Clipping histogram", "clipping_histogram.png",
                 "Red bars are clipped frames; a healthy setup has almost nothing right of the line."))
    return made
