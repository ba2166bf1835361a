"""PNG plots of a log, drawn from its min/max envelope; markers are drawn, numbered, on every
time axis (the histogram of |output| has none).

Needs matplotlib (Debian's python3-matplotlib); `available()` says whether it can be imported.
"""

import os

import numpy as np

from .layout import FORCE_COMPONENTS
from .series import FIELDS, LABELS
from .summary import CLIP_LEVEL, CLIP_WINDOW_S

MAX_POINTS = 20000  # per line; min/max envelope keeps spikes visible
MATPLOTLIB_PACKAGE = "python3-matplotlib"


def available():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


def _pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _decimate(t, y):
    n = len(t)
    if n <= MAX_POINTS:
        return t, y
    bucket = int(np.ceil(n / (MAX_POINTS / 2)))
    m = n // bucket
    tb = t[:m * bucket].reshape(m, bucket)
    yb = np.asarray(y[:m * bucket], dtype=np.float64).reshape(m, bucket)
    tt = np.repeat(tb[:, 0], 2)
    yy = np.empty(2 * m)
    yy[0::2] = np.fmin.reduce(yb, axis=1)
    yy[1::2] = np.fmax.reduce(yb, axis=1)
    return tt, yy


MARKER_COLOR = "#d62728"  # as in the interactive charts


def _markers(ax, markers, numbered):
    """markers: [(number, time in log)]; the numbers go above the top axes of a figure."""
    for k, (number, mt) in enumerate(markers):
        ax.axvline(mt, color=MARKER_COLOR, linestyle="--", linewidth=1.0,
                   label="marker" if k == 0 else None)
        if numbered:
            ax.text(mt, 1.0, f" {number}", transform=ax.get_xaxis_transform(), ha="left",
                    va="bottom", fontsize=8, color=MARKER_COLOR, clip_on=False)


def _lines(ax, env, names, labels=None):
    t, lo, hi = env
    tt = np.repeat(t, 2)
    for k, name in enumerate(names):
        col = FIELDS.index(name)
        yy = np.empty(2 * len(t))
        yy[0::2] = lo[:, col]
        yy[1::2] = hi[:, col]
        tt2, yy2 = _decimate(tt, yy)
        ax.plot(tt2, yy2, linewidth=0.8, label=(labels[k] if labels else LABELS[name]))


def _finish(plt, fig, axes, markers, path):
    for k, ax in enumerate(axes):
        _markers(ax, markers, numbered=k == 0)
        ax.grid(True, alpha=0.3)
        ax.legend(loc="upper right", fontsize=9, ncol=2)
    axes[-1].set_xlabel("time in log (s)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def write_plots(env, s, out_dir):
    """Writes the plots of envelope `env` and summary `s` into out_dir; returns
    [(title, file name, what to look for)]."""
    plt = _pyplot()
    os.makedirs(out_dir, exist_ok=True)
    markers = [(k + 1, rel) for k, (_, rel, _) in enumerate(s.get("markers", []))
               if np.isfinite(rel)]
    made = []

    def save(fig, axes, name, title, look_for):
        _finish(plt, fig, axes, markers, os.path.join(out_dir, name))
        made.append((title, name, look_for))

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 7), sharex=True)
    _lines(a1, env, ["FFBTotal"])
    a1.axhline(CLIP_LEVEL, color="grey", linewidth=0.6)
    a1.axhline(-CLIP_LEVEL, color="grey", linewidth=0.6)
    a1.set_ylabel("output (fraction of full scale)")
    a1.set_title("Output and force components")
    peaks = {n: s["components"][n][0] for n in FORCE_COMPONENTS}
    active = [n for n in FORCE_COMPONENTS if np.isfinite(peaks[n]) and peaks[n] > 1e-6]
    _lines(a2, env, active or ["FFBBase"])
    a2.set_ylabel("torque (Nm)")
    save(fig, [a1, a2], "output_components.png", "Output and force components over time",
         "Where the output touches the grey lines it clips; the component that is largest there "
         "is the one to turn down.")

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 6), sharex=True)
    _lines(a1, env, ["RawSteering", "RawThrottle", "RawBrake"])
    a1.set_ylabel("input")
    a1.set_title("Driver inputs")
    _lines(a2, env, ["Speed"])
    a2.set_ylabel("speed (km/h)")
    save(fig, [a1, a2], "driver_inputs.png", "Driver inputs and speed",
         "Ties the moments of clipping above to braking, corners and straights.")

    fig, (a1, a2) = plt.subplots(2, 1, figsize=(12, 6), sharex=True)
    _lines(a1, env, ["CalcGripFront", "CalcGripRear"])
    a1.set_ylabel("grip")
    a1.set_title("Grip and slip")
    _lines(a2, env, ["CalcSlipAngleFront", "CalcSlipAngleRear", "SlipRatioFL"])
    a2.set_ylabel("slip angle (rad), slip ratio")
    save(fig, [a1, a2], "grip_slip.png", "Grip and slip",
         "Front grip falling below rear grip is understeer; the opposite is oversteer.")

    fig, a1 = plt.subplots(1, 1, figsize=(12, 4))
    _lines(a1, env, ["LoadFL", "LoadFR", "LoadRL", "LoadRR"])
    a1.set_ylabel("load (N)")
    a1.set_title("Tyre loads")
    save(fig, [a1], "loads.png", "Tyre loads",
         "Loads near zero are a wheel in the air (kerbs); a flat line may be the load fallback.")

    windows = s.get("clip_windows", [])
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
    counts, edges = s["output_histogram"]
    # A log scale, so the few clipped frames stay visible beside the many small ones.
    colours = ["tab:red" if e >= CLIP_LEVEL else "tab:blue" for e in edges[:-1]]
    ax.bar(edges[:-1], np.maximum(counts, 0), width=np.diff(edges), align="edge", color=colours)
    ax.set_yscale("log")
    ax.axvline(CLIP_LEVEL, color="tab:red", linewidth=1.0, label=f"clipping ({CLIP_LEVEL})")
    ax.set_title(f"|output| distribution, clipped on {s['clipping_share'] * 100:.1f}% of frames")
    ax.set_xlabel("|output|")
    ax.set_ylabel("frames (log scale)")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(os.path.join(out_dir, "clipping_histogram.png"), dpi=90)
    plt.close(fig)
    made.append(("Clipping histogram", "clipping_histogram.png",
                 "Red bars are clipped frames; a healthy setup has almost nothing right of the line."))
    return made
