"""What reading a log gives: its data, or the error that stopped it (for binary and CSV logs alike)."""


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
