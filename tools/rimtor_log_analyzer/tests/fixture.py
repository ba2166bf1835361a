"""Builds small telemetry logs byte by byte, the way the program writes them."""

import struct

import lz4.block
import numpy as np

from rimtor_log_analyzer.layout import FIELD_NAMES, FRAME_DTYPE, WHEELS

HEADER_LINES = [
    "# RIMTOR Telemetry Log v1.2",
    "# App Version: 0.7.197",
    "# Compression: LZ4",
    "# ========================",
    "# Session Info",
    "# ========================",
    "# Driver: Auto",
    "# Vehicle: Test Car #7",
    "# Car Class: Hypercar",
    "# Car Brand: Testbrand",
    "# Track: Test Ring",
    "# ========================",
    "# FFB Settings",
    "# ========================",
    "# Gain: 1",
    "# Understeer Effect: 1.666",
    "# ========================",
]


def header(fields=FIELD_NAMES, data_start=True):
    text = "\n".join(HEADER_LINES + ["# Fields: " + ",".join(fields)])
    text += "\n[DATA_START]\n" if data_start else "\n"
    return text.encode()


def lap_frames(n, rate=400.0, t0=100.0, marker_at=(), clip_from=None):
    """n frames of a gentle synthetic lap: a steering sine, output following it."""
    f = np.zeros(n, dtype=FRAME_DTYPE)
    t = t0 + np.arange(n) / rate
    f["Time"] = t
    f["DeltaTime"] = 1.0 / rate
    f["Speed"] = 50.0
    f["Steering"] = np.sin(t)
    f["FFBBase"] = 8.0 * np.sin(t)
    f["FFBTotal"] = 0.5 * np.sin(t)
    f["PhysicsRate"] = rate
    f["LoadFL"] = 4000.0
    if clip_from is not None:
        f["FFBTotal"][clip_from:] = 1.0
        f["Clipping"][clip_from:] = 1
    for i in marker_at:
        f["Marker"][i] = 1
    return f


def block(frames):
    raw = frames.tobytes()
    comp = lz4.block.compress(raw, store_size=False)
    return struct.pack("<II", len(comp), len(raw)) + comp


def log_bytes(frames, per_block=200):
    out = header()
    for i in range(0, len(frames), per_block):
        out += block(frames[i:i + per_block])
    return out


def write_long_log(path, seconds, rate=400.0, per_block=200, chunk_seconds=60,
                   marker_every_s=None):
    """Writes a log of `seconds` of driving chunk by chunk (the generator itself stays small).

    Every frame's Time is distinct and the wheel patch velocities carry noise, so the blocks
    compress about as badly as a real drive's; marker_every_s puts a marker on the frame that
    starts each such interval. Returns the number of frames written.
    """
    rng = np.random.default_rng(18)
    total = int(round(seconds * rate))
    step = int(chunk_seconds * rate) // per_block * per_block or per_block
    with open(path, "wb") as out:
        out.write(header())
        done = 0
        while done < total:
            n = min(step, total - done)
            frames = lap_frames(n, rate=rate, t0=100.0 + done / rate)
            frames["LatAccel"] = np.cos(frames["Time"] * 0.7) * 9.0
            frames["RawLoadFL"] = 4000.0 + 300.0 * np.sin(frames["Time"] * 3.1)
            for name in ("RawSlipVelLat", "RawSlipVelLong", "RawSuspForce", "RawRotation"):
                for w in WHEELS:
                    frames[name + w] = rng.normal(0.0, 1.0, n).astype(np.float32)
            if marker_every_s:
                every = int(round(marker_every_s * rate))
                frames["Marker"][(np.arange(done, done + n) % every) == 0] = 1
            for i in range(0, n, per_block):
                out.write(block(frames[i:i + per_block]))
            done += n
    return total
