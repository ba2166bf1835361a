"""One pass over a log, block by block: the summary and, for a report, the charts' data.

Damage ends the pass with the figures of the frames before it; nothing is lost that was read.
"""

import os
import sys

import numpy as np

from .chart_data import ChartData
from .envelope import series_matrix
from .layout import FRAME_DTYPE
from .reader import LogData, LogError, Progress, csv_source, open_log
from .summary import Summary


# Blocks (about 200 frames each) are taken in batches of this many frames (35 MB): the work per
# call then outweighs the interpreter's cost of the call.
BATCH_FRAMES = 65536


def _joined(batch):
    # As bytes: numpy joins records of 134 fields far slower than plain bytes.
    return np.concatenate([np.ascontiguousarray(f).view(np.uint8) for f in batch]).view(FRAME_DTYPE)


class Scan:
    def __init__(self, source, summary, charts, error):
        self.source = source     # LogSource, or None when the file is not a log at all
        self.summary = summary   # the figures (summary.Summary.result), or None
        self.charts = charts     # ChartData, or None
        self.error = error       # the damage's text, or None


def scan(path, detail_dir=None, log_index=0, with_charts=False, progress=True):
    """Reads the log at `path`; with_charts gathers the envelopes (detail files in detail_dir)."""
    try:
        source = open_log(path)
    except LogError as e:
        if not isinstance(e.partial, LogData):
            return Scan(None, None, None, str(e))
        source, error = csv_source(e.partial), str(e)  # a CSV damaged in a row
    else:
        error = None
    acc = Summary()
    charts = ChartData(source.frame_count, detail_dir, log_index) if with_charts else None
    t0 = [None]

    def take(frames):
        acc.add(frames)
        if charts is not None:
            time = frames["Time"]
            if t0[0] is None:
                finite = time[np.isfinite(time)]
                t0[0] = float(finite[0]) if finite.size else None
            charts.add(time - (t0[0] if t0[0] is not None else np.nan), series_matrix(frames))

    stream = Progress(sys.stderr, f"Reading {path}") if progress else None
    batch, held = [], 0
    try:
        for frames in source.chunks(stream):
            batch.append(frames)
            held += len(frames)
            if held >= BATCH_FRAMES:
                take(_joined(batch))
                batch, held = [], 0
    except LogError as e:
        error = str(e)
    if batch:
        take(_joined(batch))
    s = acc.result(source.header, source.blocks, source.truncated_bytes)
    return Scan(source, s, charts, error)


def scan_for_page(path, detail_dir, log_index=0):
    """(Scan with the charts' data, None), or when the detail files cannot be written
    (Scan without charts, the OSError): the figures are printed either way."""
    try:
        os.makedirs(os.path.dirname(os.path.abspath(detail_dir)), exist_ok=True)
        return scan(path, detail_dir=detail_dir, log_index=log_index, with_charts=True), None
    except OSError as e:
        return scan(path), e
