"""One HTML page beside the log, read top-down: summary, advice, the interactive charts, the
printable plots, all figures. The chart library and the data are inlined and every other path
is relative, so the page and its folder open without a network and can be moved together."""

import html
import json
import math
import os
import subprocess
import sys

from . import plots
from .series import CHARTS, SERIES
from .summary import clock, fmt

_HERE = os.path.dirname(os.path.abspath(__file__))
UPLOT_DIR = os.path.join(_HERE, "vendor", "uplot")

# The legend's values get a fixed width: a value shown or cleared as the cursor moves would
# otherwise shift the names beside it under the pointer.
_STYLE = """body{font-family:sans-serif;margin:2em;max-width:90em;}
pre{background:#f4f4f4;padding:1em;overflow-x:auto;}
.advice li{margin-bottom:0.4em;} .look{color:#444;margin-top:0;}
img{max-width:100%;border:1px solid #ccc;margin-bottom:1.5em;}
.markers td:first-child{color:#d62728;font-weight:bold;}
.chart{margin-bottom:0.8em;} .help{color:#444;}
.u-legend .u-value{min-width:6.5em;text-align:left;}
table{border-collapse:collapse;} td,th{border:1px solid #ccc;padding:0.2em 0.6em;text-align:left;}
"""


def _read(*parts):
    with open(os.path.join(*parts), encoding="utf-8") as f:
        return f.read()


def li(items):
    return "<ul>" + "".join(f"<li>{html.escape(a)}</li>" for a in items) + "</ul>"


def table(head, rows):
    cells = "".join(f"<th>{html.escape(h)}</th>" for h in head)
    body = "".join("<tr>" + "".join(f"<td>{html.escape(str(c))}</td>" for c in r) + "</tr>"
                   for r in rows)
    return f"<table><tr>{cells}</tr>{body}</table>"


MARKER_VIEW_S = 5.0  # a marker's link shows this much of the log either side of it


def markers_html(s, label=""):
    """The markers as a table, each with a link that shows the charts around it; one short
    paragraph for a log without any. label: the log's name in the charts (A, B) or empty."""
    markers = s.get("markers", [])
    count = s.get("marker_count", len(markers))
    if not count:
        return "<p>None in this log.</p>"
    rows = []
    for k, (i, rel, t) in enumerate(markers):
        at = f"{fmt(rel, '.3f')} s" + (f" ({clock(rel)})" if clock(rel) else "")
        show = ""
        if math.isfinite(rel):
            a = max(0.0, rel - MARKER_VIEW_S)
            show = f"<a href='#t={a:.3f},{a + 2 * MARKER_VIEW_S:.3f}'>show</a>"
        rows.append(f"<tr><td>{html.escape(label)}{k + 1}</td><td>{html.escape(at)}</td>"
                    f"<td>{fmt(t, '.3f')} s</td><td>{i}</td><td>{show}</td></tr>")
    more = (f"<p>{count} markers; the first {len(markers)} are listed and drawn.</p>"
            if count > len(markers) else "")
    return (more + "<table class='markers'><tr><th>marker</th><th>into the log</th>"
            "<th>game time</th><th>frame</th><th>charts</th></tr>" + "".join(rows) + "</table>")


def chart_config(duration, logs):
    """logs: [{name, markers (s), frameRate, envelopes, detail}] as ChartData.finish gives."""
    index = {field: k for k, (field, _, _) in enumerate(SERIES)}
    return {
        "duration": duration,
        "series": [label for _, label, _ in SERIES],
        "charts": [{"title": title, "unit": unit, "series": [index[f] for f, _, _ in group]}
                   for title, unit, group in CHARTS],
        "logs": logs,
    }


def plots_html(plots, plot_dir, page_path, missing_note=None):
    if missing_note:
        return f"<p>{html.escape(missing_note)}</p>"
    rel = os.path.relpath(plot_dir, os.path.dirname(os.path.abspath(page_path)))
    parts = []
    for title, file_name, look_for in plots:
        src = html.escape(os.path.join(rel, file_name).replace(os.sep, "/"), quote=True)
        parts.append(f"<h3>{html.escape(title)}</h3>")
        if look_for:
            parts.append(f"<p class='look'>{html.escape(look_for)}</p>")
        parts.append(f"<img src='{src}' alt='{html.escape(title, quote=True)}'>")
    return "\n".join(parts)


def write_page(path, title, intro, config, printable, figures):
    """intro: HTML above the charts; printable: HTML of the static plots; figures: text lines."""
    data = json.dumps(config, separators=(",", ":")).replace("</", "<\\/")
    parts = [
        "<!DOCTYPE html>",
        "<html><head><meta charset='utf-8'>",
        f"<title>{html.escape(title)}</title>",
        f"<style>{_STYLE}{_read(UPLOT_DIR, 'uPlot.min.css')}</style>",
        # A script error is shown on the page (and read by its check) instead of blank charts.
        "<script>window.addEventListener('error', function (e) { document.body.dataset.error ="
        " e.message; var n = document.getElementById('chart-note'); if (n) n.textContent ="
        " 'The charts failed: ' + e.message; });</script>",
        f"<script>{_read(UPLOT_DIR, 'uPlot.iife.min.js')}</script>",
        f"<script>{_read(_HERE, 'report_page.js')}</script>",
        "</head><body>",
        intro,
        "<h2>Charts</h2>",
        "<p class='help'>Drag across a chart to zoom in; the mouse wheel zooms around the pointer, "
        "Shift+wheel or the arrow keys move along the log, a double click shows the whole log. "
        "Click a name in a legend to hide or show that line."
        + (" Dashed vertical lines are markers, with their numbers." if any(
            log.get("markers") for log in config["logs"]) else "") + "</p>",
        "<p><button id='reset-zoom'>Show the whole log</button> <span id='chart-note'></span></p>",
        "<div id='charts'></div>",
        f"<script>RIMTOR.start({data});</script>",
        "<h2>Printable plots</h2>",
        printable,
        "<h2>All figures</h2>",
        "<pre>" + html.escape("\n".join(figures)) + "</pre>",
        "</body></html>",
    ]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")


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


def missing_plots_note():
    return (f"The printable plots need matplotlib, which is not installed: install "
            f"{plots.MATPLOTLIB_PACKAGE} (sudo apt install {plots.MATPLOTLIB_PACKAGE}) for them. "
            "The summary, the advice and the interactive charts do not need it.")


def printable_plots(env, s, folder, page):
    if not plots.available():
        return plots_html([], folder, page, missing_note=missing_plots_note())
    return plots_html(plots.write_plots(env, s, folder), folder, page)


def log_entry(name, r, detail_href):
    """The page's data for one scanned log; detail_href: its detail folder as the page sees it."""
    s = r.summary
    rate = s.get("frame_rate", float("nan"))
    return dict(r.charts.finish(detail_href), name=name,
                # Times from the log's start; null for a marker on a frame without a valid time.
                markers=[rel if math.isfinite(rel) else None for _, rel, _ in s.get("markers", [])],
                frameRate=rate if math.isfinite(rate) else None)
