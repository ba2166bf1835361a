"""Command line: info LOG | export-csv LOG OUT | analyze-full [--open] LOG [--output-dir DIR].

Bad input ends with one line on standard error and exit code 2; whatever was decoded before
the damage is still reported.
"""

import argparse
import os
import subprocess
import sys

from . import summary as summary_mod
from .reader import LogError, Progress, read_log, report_base

EXIT_BAD_INPUT = 2


def _err(message):
    print(f"rimtor_log_analyzer: {message}", file=sys.stderr)


def _load(path):
    """(log or None, error text or None)."""
    try:
        return read_log(path, progress=Progress(sys.stderr, f"Reading {path}")), None
    except LogError as e:
        return e.partial, str(e)


def cmd_info(args):
    log, error = _load(args.log)
    if log is not None:
        print(f"File: {log.path}")
        print(f"Format: {log.header.get('Format', '?')}, compression "
              f"{log.header.get('Compression', '?')}")
        for ln in log.header_lines[1:]:
            if ln.startswith("# Fields:") or ln.startswith("# ="):
                continue
            print(ln[2:] if ln.startswith("# ") else ln)
        s = summary_mod.compute(log)
        print(f"Frames: {s['frames']}")
        print(f"Blocks: {s['blocks']}")
        if s["frames"]:
            print(f"Duration: {s['duration']:.3f} s")
        print(f"Markers: {len(s.get('markers', []))}")
        if log.truncated_bytes:
            print(f"Truncated last block: {log.truncated_bytes} bytes ignored")
    if error:
        _err(error)
        return EXIT_BAD_INPUT
    return 0


def cmd_export_csv(args):
    from .csv_io import write_csv

    log, error = _load(args.log)
    if log is not None:
        try:
            n = write_csv(log, args.out)
        except OSError as e:
            _err(f"{args.out}: cannot write the CSV ({e.strerror or e})")
            return EXIT_BAD_INPUT
        print(f"Wrote {n} frames to {args.out}")
    if error:
        _err(error)
        return EXIT_BAD_INPUT
    return 0


def open_report(page):
    """Shows the page in the desktop's default viewer, as an argument of its own (no shell)."""
    try:
        if sys.platform == "win32":
            os.startfile(page)  # the shell's default handler for .html
        else:
            subprocess.Popen(["xdg-open", page], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    except OSError as e:
        print(f"Could not open the report ({e.strerror or e}); open it yourself: {page}")
        return False
    return True


def cmd_analyze_full(args):
    from .plots import write_plots
    from .report import write_html

    log, error = _load(args.log)
    if log is not None:
        s = summary_mod.compute(log)
        lines = summary_mod.format_text(s)
        print("\n".join(lines))
        if log.frame_count:
            base = report_base(args.log)
            if args.output_dir:
                base = os.path.join(args.output_dir, os.path.basename(base))
            plot_dir = base
            page = base + ".html"
            try:
                if args.output_dir:
                    os.makedirs(args.output_dir, exist_ok=True)
                plots = write_plots(log.frames, plot_dir)
                write_html(page, args.log, lines, plots, plot_dir,
                           headline=summary_mod.headline(s), advice=s.get("advice", []))
            except OSError as e:
                _err(f"cannot write the report beside the log ({e.strerror or e}); "
                     "use --output-dir")
                return EXIT_BAD_INPUT
            print(f"Report: {os.path.abspath(page)}")
            if args.open:
                open_report(os.path.abspath(page))
    if error:
        _err(error)
        return EXIT_BAD_INPUT
    return 0


def build_parser():
    p = argparse.ArgumentParser(prog="rimtor_log_analyzer",
                                description="Analyse Rimtor telemetry logs.")
    sub = p.add_subparsers(dest="command", required=True)
    a = sub.add_parser("info", help="header and counts")
    a.add_argument("log")
    a.set_defaults(func=cmd_info)
    a = sub.add_parser("export-csv", help="every frame as one CSV row")
    a.add_argument("log")
    a.add_argument("out")
    a.set_defaults(func=cmd_export_csv)
    a = sub.add_parser("analyze-full", help="summary, plots and an HTML report")
    a.add_argument("log")
    a.add_argument("--output-dir", default=None,
                   help="where to write the report (default: beside the log)")
    a.add_argument("--open", action="store_true",
                   help="show the report in the default viewer when it is written")
    a.set_defaults(func=cmd_analyze_full)
    return p


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        return args.func(args)
    except KeyboardInterrupt:
        return 130
    except Exception as e:  # never a traceback for a user: one line and the bad-input code
        _err(f"unexpected error: {type(e).__name__}: {e}")
        return EXIT_BAD_INPUT


if __name__ == "__main__":
    sys.exit(main())
