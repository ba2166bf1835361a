"""CSV export of a log, and reading such an export back (the launcher may pick a .csv log)."""

import numpy as np

from .layout import FIELD_NAMES, FRAME_DTYPE
from .logdata import LogData, LogError

_FORMATS = []
for _name in FIELD_NAMES:
    kind = FRAME_DTYPE.fields[_name][0].kind
    size = FRAME_DTYPE.fields[_name][0].itemsize
    # Enough digits to read every value back bit for bit.
    _FORMATS.append("%d" if kind == "u" else ("%.17g" if size == 8 else "%.9g"))


def write_csv(header_lines, chunks, out_path):
    """Header lines as '#' comments, one column row, one row per frame of `chunks` (arrays of
    frames, written as they come). Returns (frames written, the text of damage met in
    `chunks` or None): the rows before damage are kept."""

    n, error = 0, None
    fmt = ",".join(_FORMATS) + "\n"
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        for ln in header_lines:
            if ln.startswith("# Fields:"):
                continue
            f.write(ln + "\n")
        f.write(",".join(FIELD_NAMES) + "\n")
        try:
            for frames in chunks:
                cols = [frames[name].tolist() for name in FIELD_NAMES]
                f.writelines(fmt % row for row in zip(*cols))
                n += len(frames)
        except LogError as e:
            error = str(e)
    return n, error


def read_csv(path, raw):
    text = raw.decode("utf-8", errors="replace")
    lines = text.split("\n")
    header_lines = []
    i = 0
    while i < len(lines) and lines[i].startswith("#"):
        header_lines.append(lines[i])
        i += 1
    if i >= len(lines) or tuple(lines[i].strip().split(",")) != tuple(FIELD_NAMES):
        raise LogError(f"{path}: not a Rimtor telemetry CSV (no row of the "
                       f"{len(FIELD_NAMES)} column names)")
    header = {}
    for ln in header_lines:
        body = ln[1:].strip()
        if ":" in body:
            k, v = body.split(":", 1)
            header[k.strip()] = v.strip()
    rows = [r for r in lines[i + 1:] if r.strip()]
    frames = np.zeros(len(rows), dtype=FRAME_DTYPE)
    for k, r in enumerate(rows):
        cells = r.split(",")
        if len(cells) != len(FIELD_NAMES):
            partial = LogData(path, header_lines, header, frames[:k], 0, 0, None)
            raise LogError(f"{path}: row {k + 1} has {len(cells)} values, expected "
                           f"{len(FIELD_NAMES)}; {k} frames before it are readable",
                           partial=partial)
        try:
            frames[k] = tuple(float(c) if FRAME_DTYPE.fields[n][0].kind == "f" else int(float(c))
                              for c, n in zip(cells, FIELD_NAMES))
        except (ValueError, OverflowError):
            partial = LogData(path, header_lines, header, frames[:k], 0, 0, None)
            raise LogError(f"{path}: row {k + 1} holds a value that is not a number; "
                           f"{k} frames before it are readable", partial=partial) from None
    return LogData(path, header_lines, header, frames, 0, 0, None)
