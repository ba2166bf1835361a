"""The interactive charts' data: envelopes inlined in the page, every frame in detail files.

The page holds one or two envelopes of the whole log (at most about 40,000 buckets each); when
the view is zoomed in past the finest of them, the page loads the detail files that cover the
view (script files, so they load from disk without a server). Values are 16-bit steps between
a series' smallest and largest value in the envelope or file: under 1/65534 of that range. A
detail file holds its steps as differences from the frame before, gzip-compressed (the browser
unpacks them itself): a steady signal then costs a few bits a frame.
"""

import base64
import json
import zlib
import math
import os

import numpy as np

from .envelope import Envelope, coarser

INLINE_BUCKETS = 40000   # buckets of the finest inlined envelope, at most
COARSE_FACTOR = 32       # the coarser inlined envelope, for views of the whole of a long log
CHUNK_FRAMES = 8192      # frames per detail file: about 20 s at 400 frames/s
NULL = 65535


def _b64(a):
    return base64.b64encode(np.ascontiguousarray(a).tobytes()).decode("ascii")


def _quantized(lo, hi):
    """[(offset, step, steps of lo, steps of hi)] per series column; hi None for detail."""
    out = []
    for k in range(lo.shape[1]):
        a = lo[:, k].astype(np.float64)
        b = a if hi is None else hi[:, k].astype(np.float64)
        finite = np.isfinite(a) & np.isfinite(b)
        base = float(np.min(a[finite])) if finite.any() else 0.0
        top = float(np.max(b[finite])) if finite.any() else 0.0
        step = (top - base) / (NULL - 1) if top > base else 1.0

        def q(v):
            r = np.full(v.shape, NULL, dtype="<u2")
            r[finite] = np.round((v[finite] - base) / step).astype("<u2")
            return r
        out.append((base, step, q(a), None if hi is None else q(b)))
    return out


def envelope_json(env, factor):
    t, lo, hi = env
    # Buckets of one frame have lo == hi: the page takes a missing hi as lo.
    return {"factor": factor, "t": _b64(t.astype("<f4")), "n": len(t),
            "series": [[base, step, _b64(a), None if factor == 1 else _b64(b)]
                       for base, step, a, b in _quantized(lo, hi)]}


def detail_json(t, values):
    """One detail file's body: per series (offset, step), and in `z` the gzip of the frame
    times (f4) followed by each series' steps as differences (u2, wrapping)."""
    series = _quantized(values, None)
    packed = [t.astype("<f4").tobytes()]
    for _, _, q, _ in series:
        packed.append(np.diff(q, prepend=np.uint16(0)).astype("<u2").tobytes())
    # Level 1: most of the gain at a fraction of the time (the steps are mostly small).
    z = zlib.compressobj(1, zlib.DEFLATED, 31)  # 31: the gzip container
    data = z.compress(b"".join(packed)) + z.flush()
    return {"n": len(t), "series": [[base, step] for base, step, _, _ in series],
            "z": base64.b64encode(data).decode("ascii")}


def factors(frame_count):
    fine = max(1, math.ceil(frame_count / INLINE_BUCKETS))
    out = [fine]
    if frame_count / (fine * COARSE_FACTOR) >= 1000:
        out.append(fine * COARSE_FACTOR)
    return out


class ChartData:
    """Gathers the envelopes, and writes the detail files when the finest envelope is coarser
    than one frame per bucket."""

    def __init__(self, frame_count, detail_dir, log_index=0):
        self.factors = factors(frame_count)
        self.envelope = Envelope(self.factors[0])  # the coarser one is made from it
        self.detail_dir = detail_dir if self.factors[0] > 1 else None
        self.log_index = log_index
        self.finest = None
        self.chunk_t0 = []
        self._buf_t, self._buf_v, self._held = [], [], 0
        if self.detail_dir:
            os.makedirs(self.detail_dir, exist_ok=True)

    def add(self, t, values):
        self.envelope.add(t, values)
        if not self.detail_dir:
            return
        self._buf_t.append(t)
        self._buf_v.append(values)
        self._held += len(t)
        if self._held >= CHUNK_FRAMES:
            t_all, v_all = np.concatenate(self._buf_t), np.concatenate(self._buf_v)
            whole = len(t_all) // CHUNK_FRAMES * CHUNK_FRAMES
            for a in range(0, whole, CHUNK_FRAMES):
                self._write_chunk(t_all[a:a + CHUNK_FRAMES], v_all[a:a + CHUNK_FRAMES])
            self._buf_t, self._buf_v = [t_all[whole:]], [v_all[whole:]]
            self._held = len(t_all) - whole

    def _write_chunk(self, t, values):
        k = len(self.chunk_t0)
        finite = t[np.isfinite(t)]
        self.chunk_t0.append(float(finite[0]) if finite.size else None)
        body = detail_json(t, values)
        with open(os.path.join(self.detail_dir, f"{k:05d}.js"), "w", encoding="ascii") as f:
            f.write(f"RIMTOR.chunk({self.log_index},{k},{json.dumps(body, separators=(',', ':'))});\n")

    def finish(self, detail_href):
        """The page's data for this log; detail_href is the detail folder as the page sees it."""
        if self.detail_dir and self._held:
            self._write_chunk(np.concatenate(self._buf_t), np.concatenate(self._buf_v))
            self._buf_t, self._buf_v, self._held = [], [], 0
        self.finest = self.envelope.finish()  # also for the printable plots
        raw = [self.finest] + [coarser(self.finest, f // self.factors[0])
                               for f in self.factors[1:]]
        envs = [envelope_json(env, f) for env, f in zip(raw, self.factors)]
        detail = None
        if self.detail_dir:
            detail = {"href": detail_href, "chunk": CHUNK_FRAMES, "t0": self.chunk_t0}
        return {"envelopes": envs, "detail": detail}
