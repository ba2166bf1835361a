"""Command line: report | info | export-csv | compare; analyze-full is report's older name.

Bad input ends with one line on standard error and exit code 2; whatever was decoded before
the damage is still reported.
"""

import argparse
import html
import os
import sys

from . import plots
from . import summary as summary_mod
from .reader import LogError, open_log, report_base
from .scan import scan, scan_for_page

EXIT_BAD_INPUT = 2
PROG = "rimtor-analyze"


def _err(message):
    print(f"{PROG}: {message}", file=sys.stderr)


def cmd_info(args):
    r = scan(args.log)
    if r.source is not None:
        src, s = r.source, r.summary
        print(f"File: {src.path}")
        print(f"Format: {src.header.get('Format', '?')}, compression "
              f"{src.header.get('Compression', '?')}")
        for ln in src.header_lines[1:]:
            if ln.startswith("# Fields:") or ln.startswith("# ="):
                continue
            print(ln[2:] if ln.startswith("# ") else ln)
        print(f"Frames: {s['frames']}")
        print(f"Blocks: {s['blocks']}")
        if s["frames"]:
            print(f"Duration: {s['duration']:.3f} s")
        print("\n".join(summary_mod.marker_lines(s)))
        if src.truncated_bytes:
            print(f"Truncated last block: {src.truncated_bytes} bytes ignored")
    if r.error:
        _err(r.error)
        return EXIT_BAD_INPUT
    return 0


def cmd_export_csv(args):
    from .csv_io import write_csv

    try:
        source = open_log(args.log)
    except LogError as e:
        _err(str(e))
        return EXIT_BAD_INPUT
    try:
        n, error = write_csv(source.header_lines, source.chunks(), args.out)
    except OSError as e:
        _err(f"{args.out}: cannot write the CSV ({e.strerror or e})")
        return EXIT_BAD_INPUT
    print(f"Wrote {n} frames to {args.out}")
    if error:
        _err(error)
        return EXIT_BAD_INPUT
    return 0


def report_paths(log_path, output_dir):
    """(page, folder of plots and detail files) beside the log or in output_dir."""
    base = report_base(log_path)
    if output_dir:
        base = os.path.join(output_dir, os.path.basename(base))
    return base + ".html", base


def cmd_report(args):
    from .report import (chart_config, li, log_entry, markers_html, missing_plots_note,
                         open_report, printable_plots, write_page)

    page, folder = report_paths(args.log, args.output_dir)
    r, unwritable = scan_for_page(args.log, os.path.join(folder, "detail"))
    if r.source is not None:
        s = r.summary
        lines = summary_mod.format_text(s)
        print("\n".join(lines))
        if s["frames"] and unwritable is None:
            name = os.path.basename(args.log)
            try:
                entry = log_entry(name, r, os.path.basename(folder) + "/detail")
                printable = printable_plots(r.charts.finest, s, folder, page)
                intro = (f"<h1>Telemetry log report</h1><p>{html.escape(name)}</p>"
                         "<h2>Summary</h2>" + li(summary_mod.headline(s))
                         + "<h2>What to change</h2>"
                         + (f"<div class='advice'>{li(s['advice'])}</div>" if s.get("advice")
                            else "<p>Nothing.</p>")
                         + "<h2>Markers</h2>" + markers_html(s))
                write_page(page, f"Rimtor log report: {name}", intro,
                           chart_config(s["duration"], [entry]), printable, lines)
            except OSError as e:
                unwritable = e
            else:
                if not plots.available():
                    print(missing_plots_note())
                print(f"Report: {os.path.abspath(page)}")
                if args.open:
                    open_report(os.path.abspath(page))
    if unwritable is not None and r.source is not None and r.summary["frames"]:
        _err(f"cannot write the report ({unwritable.strerror or unwritable}); use --output-dir")
        return EXIT_BAD_INPUT
    if r.error:
        _err(r.error)
        return EXIT_BAD_INPUT
    return 0


def cmd_compare(args):
    from .compare import run_compare
    return run_compare(args, _err)


COMMANDS = [
    ("report", "summary, advice and an HTML report with interactive charts and printable plots",
     "Reads LOG and prints its figures and advice, then writes LOG's report beside it "
     "(<log>_report.html and the folder <log>_report/), or in --output-dir."),
    ("info", "the log's header and counts", "Prints the header, frames, blocks, duration and "
     "markers (with their times) of LOG."),
    ("export-csv", "every frame as one CSV row", "Writes every frame of LOG to OUT as CSV (the "
     "header as '#' lines, one row of column names, one row per frame)."),
    ("compare", "two logs side by side: settings, clipping, forces, charts overlaid",
     "Prints the settings that differ between A and B, clipping, peak and RMS of each force "
     "component in both, and the advice for B; writes an HTML page with both logs' charts "
     "overlaid on one time axis (from each log's start)."),
]


def build_parser(prog=PROG):
    p = argparse.ArgumentParser(prog=prog, description="Analyse Rimtor telemetry logs "
                                "(rimtor_log_*.bin, or a CSV export of one).",
                                epilog="Exit codes: 0 done, 2 bad input (the file is not a log, "
                                "is damaged, or the output cannot be written), 130 interrupted.")
    sub = p.add_subparsers(dest="command", required=True, metavar="COMMAND")
    parsers = {}
    for name, short, long in COMMANDS:
        parsers[name] = sub.add_parser(name, help=short, description=long)
    # The window's "Analyze last log" and older scripts call report by this name.
    parsers["analyze-full"] = sub.add_parser("analyze-full", description=COMMANDS[0][2])
    sub._choices_actions = [a for a in sub._choices_actions if a.dest != "analyze-full"]
    for name in ("report", "analyze-full"):
        a = parsers[name]
        a.add_argument("log", metavar="LOG")
        a.add_argument("--output-dir", default=None,
                       help="where to write the report (default: beside the log)")
        a.add_argument("--open", action="store_true",
                       help="show the report in the default viewer when it is written")
        a.set_defaults(func=cmd_report)
    a = parsers["info"]
    a.add_argument("log", metavar="LOG")
    a.set_defaults(func=cmd_info)
    a = parsers["export-csv"]
    a.add_argument("log", metavar="LOG")
    a.add_argument("out", metavar="OUT")
    a.set_defaults(func=cmd_export_csv)
    a = parsers["compare"]
    a.add_argument("a", metavar="A", help="the log before the change")
    a.add_argument("b", metavar="B", help="the log after the change")
    a.add_argument("--output-dir", default=None,
                   help="where to write the page (default: beside B)")
    a.add_argument("--open", action="store_true",
                   help="show the page in the default viewer when it is written")
    a.set_defaults(func=cmd_compare)
    return p


def main(argv=None, prog=PROG):
    args = build_parser(prog).parse_args(argv)
    try:
        return args.func(args)
    except KeyboardInterrupt:
        return 130
    except Exception as e:  # never a traceback for a user: one line and the bad-input code
        _err(f"unexpected error: {type(e).__name__}: {e}")
        return EXIT_BAD_INPUT


if __name__ == "__main__":
    sys.exit(main())
