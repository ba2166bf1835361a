"""Min/max envelopes of the plotted series, built block by block.

An envelope of factor F holds, per bucket of F consecutive frames, the bucket's first time and
each series' smallest and largest finite value (NaN when it has none), so a spike of one frame
survives any zoom level.
"""

import numpy as np

from .series import SERIES


def series_matrix(frames):
    """(n, len(SERIES)) float32 in display units; values that are not finite become NaN."""
    m = np.empty((len(frames), len(SERIES)), dtype=np.float32)
    for k, (field, _, scale) in enumerate(SERIES):
        m[:, k] = frames[field]
        if scale != 1.0:
            m[:, k] *= scale
    m[~np.isfinite(m)] = np.nan
    return m


class Envelope:
    def __init__(self, factor):
        self.factor = factor
        self._t, self._lo, self._hi = [], [], []
        self._carry_t = np.zeros(0)
        self._carry_v = np.zeros((0, len(SERIES)), dtype=np.float32)

    def add(self, t, values):
        """t: frame times (f8, from the log's start); values: series_matrix of the same frames."""
        if len(self._carry_t):
            t = np.concatenate([self._carry_t, t])
            values = np.concatenate([self._carry_v, values])
        whole = len(t) // self.factor * self.factor
        self._take(t[:whole], values[:whole])
        self._carry_t, self._carry_v = t[whole:].copy(), values[whole:].copy()

    def _take(self, t, values):
        if not len(t):
            return
        f = self.factor
        m = len(t) // f
        v = values.reshape(m, f, values.shape[1])
        # fmin/fmax skip NaN and stay NaN only for a bucket with no finite value.
        self._lo.append(np.fmin.reduce(v, axis=1))
        self._hi.append(np.fmax.reduce(v, axis=1))
        self._t.append(t[::f].copy())

    def finish(self):
        """(t, lo, hi): bucket times (m,), smallest and largest values (m, series)."""
        if len(self._carry_t):
            pad = self.factor - len(self._carry_t)
            t = np.concatenate([self._carry_t, np.full(pad, self._carry_t[-1])])
            v = np.concatenate([self._carry_v, np.repeat(self._carry_v[-1:], pad, axis=0)])
            self._take(t, v)
            self._carry_t = self._carry_t[:0]
        width = len(SERIES)
        if not self._t:
            return np.zeros(0), np.zeros((0, width), np.float32), np.zeros((0, width), np.float32)
        return (np.concatenate(self._t), np.concatenate(self._lo), np.concatenate(self._hi))


def coarser(env, k):
    """The envelope of `env` with k of its buckets in each (the last may hold fewer)."""
    t, lo, hi = env
    if not len(t):
        return env
    starts = np.arange(0, len(t), k)
    return t[starts], np.fmin.reduceat(lo, starts, axis=0), np.fmax.reduceat(hi, starts, axis=0)
