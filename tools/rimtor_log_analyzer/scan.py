"""One pass over a log, block by block: the summary and, for a report, the charts' data.

Damage ends the pass with the figures of the frames before it; nothing is lost that was read.
"""

import sys

import numpy as np

from .chart_data import ChartData
from .envelope import series_matrix
from .reader import LogData, LogError, Progress, csv_source, open_log
from .summary import Summary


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
    t0 = None
    stream = Progress(sys.stderr, f"Reading {path}") if progress else None
    try:
        for frames in source.chunks(stream):
            acc.add(frames)
            if charts is not None:
                time = frames["Time"]
                if t0 is None:
                    finite = time[np.isfinite(time)]
                    t0 = float(finite[0]) if finite.size else None
                rel = time - (t0 if t0 is not None else np.nan)
                charts.add(rel, series_matrix(frames))
    except LogError as e:
        error = str(e)
    s = acc.result(source.header, source.blocks, source.truncated_bytes)
    return Scan(source, s, charts, error)
