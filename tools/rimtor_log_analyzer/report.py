"""One HTML page beside the log that shows the summary and the plots."""

import html
import os


def write_html(path, log_path, summary_lines, plots, plot_dir):
    rel = os.path.relpath(plot_dir, os.path.dirname(os.path.abspath(path)))
    parts = [
        "<!DOCTYPE html>",
        "<html><head><meta charset='utf-8'>",
        f"<title>Rimtor log report: {html.escape(os.path.basename(log_path))}</title>",
        "<style>body{font-family:sans-serif;margin:2em;} pre{background:#f4f4f4;padding:1em;}"
        " img{max-width:100%;border:1px solid #ccc;margin-bottom:1.5em;}</style>",
        "</head><body>",
        f"<h1>Telemetry log report</h1><p>{html.escape(os.path.abspath(log_path))}</p>",
        "<h2>Summary</h2>",
        "<pre>" + html.escape("\n".join(summary_lines)) + "</pre>",
    ]
    for title, name in plots:
        src = html.escape(os.path.join(rel, name).replace(os.sep, "/"), quote=True)
        parts.append(f"<h2>{html.escape(title)}</h2><img src='{src}' alt='{html.escape(title)}'>")
    parts.append("</body></html>")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(parts) + "\n")
