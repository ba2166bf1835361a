"""The report's charts in a real browser (Debian's headless Chromium), without a network."""

import contextlib
import io
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from rimtor_log_analyzer import chart_data, cli
from rimtor_log_analyzer.series import CHARTS

from . import fixture

CHROMIUM = shutil.which("chromium")
MAIN_FORCES = [title for title, _, _ in CHARTS].index("Main forces")


def page_state(url, profile):
    """The <body> attributes the page sets once its charts have drawn."""
    p = subprocess.run(
        [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
         # No way out: any fetch from the network fails.
         "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9",
         "--window-size=1200,900", "--virtual-time-budget=10000", "--dump-dom", url],
        capture_output=True, text=True, timeout=120)
    body = re.search(r"<body([^>]*)>", p.stdout)
    if body is None:
        raise AssertionError(f"no page from chromium: {p.stderr[-2000:]}")
    return dict(re.findall(r'data-([a-z-]+)="([^"]*)"', body.group(1)))


@unittest.skipUnless(CHROMIUM, "chromium is not installed (scripts/install-deps installs it)")
class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rimtor_browser_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_charts_draw_offline_and_zoom_into_every_frame(self):
        n = chart_data.INLINE_BUCKETS + 10000      # long enough for detail files
        frames = fixture.lap_frames(n, marker_at=(1000,))
        frames["FFBBase"][30001] = 40.0            # one frame, 75 s in
        path = os.path.join(self.dir, "rimtor_log_browser.bin")
        with open(path, "wb") as f:
            f.write(fixture.log_bytes(frames))
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual(cli.main(["report", path]), 0)
        page = "file://" + path[:-4] + "_report.html"
        profile = os.path.join(self.dir, "profile")

        whole = page_state(page, profile)
        self.assertEqual(whole.get("charts"), f"{len(CHARTS)}/{len(CHARTS)}", whole)
        self.assertEqual(whole.get("source"), "envelope")
        self.assertNotIn("error", whole)
        # The one-frame spike survives the envelope and the per-pixel columns.
        self.assertEqual(float(whole["peaks"].split(",")[MAIN_FORCES]), 40.0)

        zoomed = page_state(page + "#t=74.9,75.1", profile)
        self.assertEqual(zoomed.get("source"), "detail", zoomed)
        self.assertGreaterEqual(int(zoomed.get("detail-loaded", "0")), 1)
        self.assertEqual(float(zoomed["peaks"].split(",")[MAIN_FORCES]), 40.0)

        elsewhere = page_state(page + "#t=10,10.2", profile)
        self.assertEqual(elsewhere.get("source"), "detail")
        self.assertLess(float(elsewhere["peaks"].split(",")[MAIN_FORCES]), 8.01)


if __name__ == "__main__":
    unittest.main()
