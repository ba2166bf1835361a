"""compare A B: what a change of settings did, from the log before (A) and after it (B)."""

import html
import os

from .summary import fmt, marker_lines
from .layout import FORCE_COMPONENTS
from .series import LABELS
from .scan import scan_for_page

EXIT_BAD_INPUT = 2


def ffb_settings(header_lines):
    """{name: value} of the header's FFB Settings section, in the order written."""
    out, inside = {}, False
    for ln in header_lines:
        body = ln[1:].strip() if ln.startswith("#") else ln.strip()
        if body == "FFB Settings":
            inside = True
        elif inside and body.startswith("Fields:"):
            break
        elif inside and ":" in body and not body.startswith("="):
            key, value = body.split(":", 1)
            out[key.strip()] = value.strip()
    return out


def differing_settings(a_lines, b_lines):
    """[(name, value in A, value in B)] for every setting whose text differs ('-': absent)."""
    a, b = ffb_settings(a_lines), ffb_settings(b_lines)
    names = list(a) + [k for k in b if k not in a]
    return [(k, a.get(k, "-"), b.get(k, "-")) for k in names if a.get(k) != b.get(k)]


def comparison_lines(a_name, sa, b_name, sb, diff):
    lines = [f"A: {a_name}: {sa['frames']} frames, {fmt(sa.get('duration', 0.0), '.1f')} s",
             f"B: {b_name}: {sb['frames']} frames, {fmt(sb.get('duration', 0.0), '.1f')} s"]
    if diff:
        width = max(len(k) for k, _, _ in diff)
        lines.append("Settings that differ:")
        lines.append(f"  {'setting':<{width}}  {'A':>10}  {'B':>10}")
        lines += [f"  {k:<{width}}  {va:>10}  {vb:>10}" for k, va, vb in diff]
    else:
        lines.append("Settings: the same in both logs")
    lines.append(f"Clipping: A {sa.get('clipping_share', 0.0) * 100:.2f}% of frames, "
                 f"B {sb.get('clipping_share', 0.0) * 100:.2f}%")
    lines.append("Peak / RMS:" + " " * 19 + "A" + " " * 20 + "B")
    for name in ["FFBTotal"] + FORCE_COMPONENTS:
        pa, ra = sa.get("components", {}).get(name, (float("nan"),) * 2)
        pb, rb = sb.get("components", {}).get(name, (float("nan"),) * 2)
        unit = "" if name == "FFBTotal" else " Nm"
        lines.append(f"  {LABELS.get(name, name):<20} {fmt(pa, '8.3f')} / {fmt(ra, '8.3f')}"
                     f"   {fmt(pb, '8.3f')} / {fmt(rb, '8.3f')}{unit}")
    # Each log's own markers, from its own start: the charts overlay both logs on that time axis.
    lines += marker_lines(sa, "Markers in A")
    lines += marker_lines(sb, "Markers in B")
    lines.append("Advice for B:")
    lines += ["  - " + a for a in sb.get("advice", ["The log holds no frames."])]
    return lines


def run_compare(args, err):
    from .report import (chart_config, li, log_entry, markers_html, open_report, printable_plots,
                         table, write_page)

    def stem(path):
        return os.path.splitext(os.path.basename(path))[0]

    # Beside B (the newer log, where the driver looks), named after both.
    folder = os.path.join(args.output_dir or os.path.dirname(os.path.abspath(args.b)),
                          f"{stem(args.b)}_vs_{stem(args.a)}")
    page = folder + ".html"
    scans, unwritable = [], None
    for k, path in enumerate((args.a, args.b)):
        r, e = scan_for_page(path, os.path.join(folder, "detail" + "AB"[k]), log_index=k)
        if r.source is None:
            err(r.error)
            return EXIT_BAD_INPUT
        unwritable = unwritable or e
        scans.append(r)
    ra, rb = scans
    diff = differing_settings(ra.source.header_lines, rb.source.header_lines)
    name_a, name_b = os.path.basename(args.a), os.path.basename(args.b)
    lines = comparison_lines(name_a, ra.summary, name_b, rb.summary, diff)
    print("\n".join(lines))
    if ra.summary["frames"] and rb.summary["frames"] and unwritable is None:
        try:
            logs = [log_entry(label, r, os.path.basename(folder) + "/detail" + label)
                    for label, r in (("A", ra), ("B", rb))]
            duration = max(ra.summary["duration"], rb.summary["duration"])
            intro = (f"<h1>Two logs compared</h1><p>A: {html.escape(name_a)}<br>"
                     f"B: {html.escape(name_b)}</p><h2>Settings that differ</h2>"
                     + (table(["setting", "A", "B"], diff) if diff else
                        "<p>None: both logs were driven with the same settings.</p>")
                     + "<h2>What to change in B</h2>"
                     + f"<div class='advice'>{li(rb.summary['advice'])}</div>"
                     + "<h2>Markers</h2><h3>A</h3>" + markers_html(ra.summary, "A")
                     + "<h3>B</h3>" + markers_html(rb.summary, "B"))
            printable = "<p>Of log B.</p>" + printable_plots(
                rb.charts.finest, rb.summary, os.path.join(folder, "plotsB"), page)
            write_page(page, f"Rimtor logs compared: {name_a} and {name_b}", intro,
                       chart_config(duration, logs), printable, lines)
        except OSError as e:
            unwritable = e
        else:
            print(f"Comparison: {os.path.abspath(page)}")
            if args.open:
                open_report(os.path.abspath(page))
    if unwritable is not None and ra.summary["frames"] and rb.summary["frames"]:
        err(f"cannot write the comparison ({unwritable.strerror or unwritable}); "
            "use --output-dir")
        return EXIT_BAD_INPUT
    for r in scans:
        if r.error:
            err(r.error)
            return EXIT_BAD_INPUT
    return 0
