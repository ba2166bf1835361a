"""One HTML page beside the log, read top-down: summary, advice, then the plots, each with a
line on what to look for. Every path in it is relative, so the page and its folder can be moved
or shared together."""

import html
import os


def _li(items):
    return "<ul>" + "".join(f"<li>{html.escape(a)}</li>" for a in items) + "</ul>"


def write_html(path, log_path, summary_lines, plots, plot_dir, headline=(), advice=()):
    rel = os.path.relpath(plot_dir, os.path.dirname(os.path.abspath(path)))
    name = os.path.basename(log_path)
    parts = [
        "<!DOCTYPE html>",
        "<html><head><meta charset='utf-8'>",
        f"<title>Rimtor log report: {html.escape(name)}</title>",
        "<style>body{font-family:sans-serif;margin:2em;max-width:70em;}"
        " pre{background:#f4f4f4;padding:1em;overflow-x:auto;}"
        " .advice li{margin-bottom:0.4em;} .look{color:#444;margin-top:0;}"
        " img{max-width:100%;border:1px solid #ccc;margin-bottom:1.5em;}</style>",
        "</head><body>",
        f"<h1>Telemetry log report</h1><p>{html.escape(name)}</p>",
        "<h2>Summary</h2>",
        _li(headline) if headline else "",
        "<h2>What to change</h2>",
        f"<div class='advice'>{_li(advice)}</div>" if advice else "<p>Nothing.</p>",
        "<h2>Plots</h2>",
    ]
    for plot in plots:
        title, file_name = plot[0], plot[1]
        look_for = plot[2] if len(plot) > 2 else ""
        src = html.escape(os.path.join(rel, file_name).replace(os.sep, "/"), quote=True)
        parts.append(f"<h3>{html.escape(title)}</h3>")
        if look_for:
            parts.append(f"<p class='look'>{html.escape(look_for)}</p>")
        parts.append(f"<img src='{src}' alt='{html.escape(title, quote=True)}'>")
    parts += ["<h2>All figures</h2>", "<pre>" + html.escape("\n".join(summary_lines)) + "</pre>",
              "</body></html>"]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
