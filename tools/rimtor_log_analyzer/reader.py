"""Reads a telemetry log: the text header, then LZ4 blocks of frames.

Damage is reported as a LogError. Frames decoded before the damage are kept on the error
(`partial`), so a caller can still report them. A block cut short at the end of the file (the
program was killed while writing) is not an error: it is noted in `LogData.truncated_bytes`.
"""

import os
import struct

import lz4.block
import numpy as np

from .layout import FIELD_NAMES, FRAME_DTYPE, FRAME_SIZE

MAGIC = "# RIMTOR Telemetry Log"
DATA_START = b"[DATA_START]\n"
MAX_HEADER_BYTES = 1 << 16
# A block is about 200 frames; anything far beyond this is damage, not data.
MAX_BLOCK_BYTES = 64 << 20


class LogError(Exception):
    """A log that cannot be read (fully). `partial` holds what was decoded before the damage."""

    def __init__(self, message, partial=None):
        super().__init__(message)
        self.partial = partial


class LogData:
    def __init__(self, path, header_lines, header, frames, blocks, truncated_bytes, data_offset):
        self.path = path
        self.header_lines = header_lines  # raw "# ..." lines
        self.header = header              # key -> value text, e.g. "Gain" -> "1"
        self.frames = frames              # numpy structured array of FRAME_DTYPE
        self.blocks = blocks              # complete blocks decoded
        self.truncated_bytes = truncated_bytes  # bytes of a cut-off last block, ignored
        self.data_offset = data_offset

    @property
    def frame_count(self):
        return len(self.frames)


def _parse_header(raw, path):
    if not raw:
        raise LogError(f"{path}: file is empty, not a Rimtor telemetry log")
    first = raw.split(b"\n", 1)[0]
    if not first.startswith(MAGIC.encode()):
        raise LogError(f"{path}: not a Rimtor telemetry log (it does not start with '{MAGIC}')")
    end = raw.find(DATA_START)
    if end < 0 or end > MAX_HEADER_BYTES:
        raise LogError(f"{path}: the header has no [DATA_START] line")
    text = raw[:end].decode("utf-8", errors="replace")
    lines = [ln for ln in text.split("\n") if ln]
    header = {}
    for ln in lines[1:]:
        body = ln[1:].strip() if ln.startswith("#") else ln.strip()
        if ":" in body and not body.startswith("="):
            key, value = body.split(":", 1)
            header[key.strip()] = value.strip()
    header["Format"] = first.decode("utf-8", errors="replace")[len(MAGIC):].strip()
    fields = header.get("Fields")
    if fields is None:
        raise LogError(f"{path}: the header has no '# Fields:' line")
    if tuple(fields.split(",")) != tuple(FIELD_NAMES):
        raise LogError(f"{path}: the header's field list does not match the frame layout "
                       f"this analyzer reads ({len(fields.split(','))} fields, expected "
                       f"{len(FIELD_NAMES)})")
    return lines, header, end + len(DATA_START)


def read_log(path):
    """Returns LogData, or raises LogError with the frames before any damage in `partial`."""
    try:
        with open(path, "rb") as f:
            head = f.read(MAX_HEADER_BYTES + len(DATA_START))
            if path.lower().endswith(".csv") and head.find(DATA_START) < 0:
                from .csv_io import read_csv
                return read_csv(path, head + f.read())
            lines, header, pos = _parse_header(head, path)
            size = os.fstat(f.fileno()).st_size
            f.seek(pos)
            return _read_blocks(f, path, lines, header, pos, size)
    except OSError as e:
        raise LogError(f"{path}: cannot read the file ({e.strerror or e})") from None


def _read_blocks(f, path, lines, header, pos, size):
    # Block by block, so only the decoded frames are held, never the whole file.
    chunks = []
    blocks = 0
    truncated = 0
    while pos < size:
        remaining = size - pos
        if remaining < 8:
            truncated = remaining
            break
        c, u = struct.unpack("<II", f.read(8))
        bad = None
        if u == 0 or u % FRAME_SIZE != 0:
            bad = f"uncompressed size {u} is not a whole number of {FRAME_SIZE}-byte frames"
        elif c == 0 or u > MAX_BLOCK_BYTES or c > u + u // 255 + 16:
            bad = f"impossible sizes (compressed {c}, uncompressed {u})"
        if bad:
            _fail(path, f"block {blocks + 1} at byte {pos}: {bad}", chunks, lines, header, blocks)
        if c > remaining - 8:
            truncated = remaining
            break
        data = f.read(c)
        try:
            out = lz4.block.decompress(data, uncompressed_size=u)
        except Exception:  # lz4 raises LZ4BlockError; any failure here is a damaged block
            out = None
        if out is None or len(out) != u:
            _fail(path, f"block {blocks + 1} at byte {pos}: the LZ4 data is corrupted",
                  chunks, lines, header, blocks)
        chunks.append(np.frombuffer(out, dtype=FRAME_DTYPE))
        blocks += 1
        pos += 8 + c

    frames = _join(chunks)
    return LogData(path, lines, header, frames, blocks, truncated, size - truncated)


def _join(chunks):
    if not chunks:
        return np.zeros(0, dtype=FRAME_DTYPE)
    return np.concatenate(chunks)


def _fail(path, message, chunks, lines, header, blocks):
    frames = _join(chunks)
    partial = LogData(path, lines, header, frames, blocks, 0, None)
    raise LogError(f"{path}: {message}; {len(frames)} frames before it are readable",
                   partial=partial)


def report_base(path):
    """Report files sit beside the log: <stem>_report.html and <stem>_report/ for the plots."""
    stem, ext = os.path.splitext(path)
    if ext.lower() not in (".bin", ".csv"):
        stem = path
    return stem + "_report"
