"""Reads a telemetry log: the text header, then LZ4 blocks of frames.

Damage is reported as a LogError. Frames decoded before the damage are kept on the error
(`partial`), so a caller can still report them. A block cut short at the end of the file (the
program was killed while writing) is not an error: it is noted in `LogData.truncated_bytes`.
"""

import os
import struct
import time

import lz4.block
import numpy as np

from .layout import FIELD_NAMES, FRAME_DTYPE, FRAME_SIZE
from .logdata import LogData, LogError  # noqa: F401  (callers take them from here too)

MAGIC = "# RIMTOR Telemetry Log"
DATA_START = b"[DATA_START]\n"
MAX_HEADER_BYTES = 1 << 16
# A block is about 200 frames; anything far beyond this is damage, not data.
MAX_BLOCK_BYTES = 64 << 20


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


class LogSource:
    """An opened log whose frames are read block by block (`chunks`), never held whole.

    The header and the block index (from the 8-byte block headers alone) are read at open, so
    `frame_count` is known before any block is decompressed.
    """

    def __init__(self, path, header_lines, header, frame_count, truncated_bytes, chunks):
        self.path = path
        self.header_lines = header_lines
        self.header = header
        self.frame_count = frame_count        # frames in the readable blocks
        self.truncated_bytes = truncated_bytes
        self.blocks = 0                       # complete blocks decoded so far
        self._chunks = chunks

    def chunks(self, progress=None):
        """Yields the frames of each block in order; raises LogError at damage."""
        return self._chunks(self, progress)


def open_log(path):
    """Returns a LogSource, or raises LogError when the file is not a readable log."""
    try:
        with open(path, "rb") as f:
            head = f.read(MAX_HEADER_BYTES + len(DATA_START))
            if path.lower().endswith(".csv") and head.find(DATA_START) < 0:
                from .csv_io import read_csv
                return csv_source(read_csv(path, head + f.read()))
            lines, header, pos = _parse_header(head, path)
            size = os.fstat(f.fileno()).st_size
            index, truncated, damage = _scan_blocks(f, pos, size)
    except OSError as e:
        raise LogError(f"{path}: cannot read the file ({e.strerror or e})") from None
    total = sum(u for _, _, u in index)

    def chunks(source, progress):
        try:
            with open(path, "rb") as f:
                yield from _decode_blocks(f, source, index, total, damage, progress)
        except OSError as e:
            raise LogError(f"{path}: cannot read the file ({e.strerror or e}); "
                           f"{source.blocks} blocks before it are readable", partial=source) from None

    return LogSource(path, lines, header, total // FRAME_SIZE, truncated, chunks)


def csv_source(log):
    """A LogSource over frames already read (a CSV export is read whole: such files are small)."""
    def chunks(source, progress):
        source.blocks = 1
        yield log.frames
    return LogSource(log.path, log.header_lines, log.header, log.frame_count, 0, chunks)


def read_log(path, progress=None):
    """Returns LogData with every frame, or raises LogError with the frames before any damage
    in `partial`.

    `progress`, if given, is called as progress(done_bytes, total_bytes) while the blocks are
    decompressed (see Progress).
    """
    source = open_log(path)
    # All frames go into one array sized from the block index; each block is copied into its
    # slice, so the frames are held once and never joined.
    frames = np.empty(source.frame_count, dtype=FRAME_DTYPE)
    done = 0
    try:
        for block in source.chunks(progress):
            frames[done:done + len(block)] = block
            done += len(block)
    except LogError as e:
        raise LogError(str(e), partial=_data(source, frames[:done])) from None
    return _data(source, frames)


def _data(source, frames):
    return LogData(source.path, source.header_lines, source.header, frames, source.blocks,
                   source.truncated_bytes, None)


def _scan_blocks(f, pos, size):
    """The block index from the 8-byte headers alone: ([(offset, c, u)], truncated, damage).

    `damage` is the text for the first impossible header (None if there is none); the index
    stops before it or before a block cut short by the end of the file.
    """
    index = []
    while pos < size:
        remaining = size - pos
        if remaining < 8:
            return index, remaining, None
        f.seek(pos)
        c, u = struct.unpack("<II", f.read(8))
        if u == 0 or u % FRAME_SIZE != 0:
            return index, 0, (f"block {len(index) + 1} at byte {pos}: uncompressed size {u} "
                              f"is not a whole number of {FRAME_SIZE}-byte frames")
        if c == 0 or u > MAX_BLOCK_BYTES or c > u + u // 255 + 16:
            return index, 0, (f"block {len(index) + 1} at byte {pos}: impossible sizes "
                              f"(compressed {c}, uncompressed {u})")
        if c > remaining - 8:
            return index, remaining, None
        index.append((pos, c, u))
        pos += 8 + c
    return index, 0, None


def _decode_blocks(f, source, index, total, damage, progress):
    src = bytearray(max((c for _, c, _ in index), default=0))
    view = memoryview(src)
    done = frames = 0
    for k, (at, c, u) in enumerate(index):
        f.seek(at + 8)
        got = f.readinto(view[:c])
        try:
            if got != c:
                raise ValueError("short read")
            block = lz4.block.decompress(view[:c], uncompressed_size=u)
        except Exception:  # lz4 raises LZ4BlockError; any failure here is a damaged block
            block = None
        if block is None or len(block) != u:
            _fail(source, f"block {k + 1} at byte {at}: the LZ4 data is corrupted", frames)
        source.blocks = k + 1
        frames += u // FRAME_SIZE
        done += u
        if progress is not None:
            progress(done, total)
        yield np.frombuffer(block, dtype=FRAME_DTYPE)
    if damage:
        _fail(source, damage, frames)


def _fail(source, message, frames):
    raise LogError(f"{source.path}: {message}; {frames} frames before it are readable",
                   partial=source)


class Progress:
    """A progress line on a stream for reads that take a while.

    Silent for the first `after` seconds (most logs are read by then), then at most one update
    per `every` seconds; on a terminal the line is rewritten in place.
    """

    def __init__(self, stream, label, after=2.0, every=0.5, clock=time.monotonic):
        self.stream = stream
        self.label = label
        self.after = after
        self.every = every
        self.clock = clock
        self.start = clock()
        self.last = None
        self.tty = bool(getattr(stream, "isatty", lambda: False)())

    def __call__(self, done, total):
        now = self.clock()
        if now - self.start < self.after and self.last is None:
            return
        final = done >= total
        if not final and self.last is not None and now - self.last < self.every:
            return
        self.last = now
        text = (f"{self.label}: {100.0 * done / total if total else 100.0:3.0f}% of "
                f"{total / 1e6:.0f} MB of frames")
        end = "\n" if final or not self.tty else ""
        self.stream.write(("\r" if self.tty else "") + text + end)
        self.stream.flush()


def report_base(path):
    """Report files sit beside the log: <stem>_report.html and <stem>_report/ for the plots."""
    stem, ext = os.path.splitext(path)
    if ext.lower() not in (".bin", ".csv"):
        stem = path
    return stem + "_report"
