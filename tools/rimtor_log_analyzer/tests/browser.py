"""Headless Chromium driven over its DevTools pipe (fds 3 and 4): pages opened, scripts
evaluated, mouse events sent as a user's. No network: every host name fails to resolve."""

import json
import os
import select
import shutil
import subprocess
import time

CHROMIUM = shutil.which("chromium")
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--window-size=1200,900",
         "--host-resolver-rules=MAP * ~NOTFOUND", "--proxy-server=127.0.0.1:9"]


class Browser:
    def __init__(self, profile, timeout=30.0):
        self.timeout = timeout
        to_child, self._w = os.pipe()
        self._r, from_child = os.pipe()

        def fds():
            os.dup2(to_child, 3)
            os.dup2(from_child, 4)

        self._p = subprocess.Popen(
            [CHROMIUM, *FLAGS, f"--user-data-dir={profile}", "--remote-debugging-pipe",
             "about:blank"], preexec_fn=fds, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self._buf, self._id, self._session = b"", 0, None

    def send(self, method, params=None, session=True):
        self._id += 1
        msg = {"id": self._id, "method": method, "params": params or {}}
        if session and self._session:
            msg["sessionId"] = self._session
        os.write(self._w, json.dumps(msg).encode() + b"\0")
        while True:
            while b"\0" not in self._buf:
                if not select.select([self._r], [], [], self.timeout)[0]:
                    raise AssertionError(f"chromium did not answer {method}")
                data = os.read(self._r, 1 << 16)
                if not data:
                    raise AssertionError(f"chromium ended during {method}")
                self._buf += data
            line, self._buf = self._buf.split(b"\0", 1)
            answer = json.loads(line)
            if answer.get("id") == self._id:
                if "error" in answer:
                    raise AssertionError(f"{method}: {answer['error']}")
                return answer.get("result", {})

    def open(self, url):
        target = self.send("Target.createTarget", {"url": url}, session=False)["targetId"]
        self._session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                  session=False)["sessionId"]
        # The tab starts blank: evaluate nothing before the page itself has loaded.
        end = time.monotonic() + self.timeout
        page = json.dumps(url.split("#")[0])
        while not self.eval(f"location.href.split('#')[0] === {page} && "
                            "document.readyState === 'complete'"):
            if time.monotonic() > end:
                raise AssertionError(f"{url} did not load")
            time.sleep(0.05)

    def eval(self, expression, await_promise=False):
        r = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                           "awaitPromise": await_promise})
        return r["result"].get("value")

    def wait_for(self, expression, seconds=20.0):
        """The value of `expression` once it is truthy (checked in the page every 50 ms)."""
        return self.eval(
            "new Promise(function (ok) { var end = Date.now() + %d; (function poll() {"
            " var v = (%s); if (v || Date.now() > end) ok(v || null); else setTimeout(poll, 50);"
            " })(); })" % (int(seconds * 1000), expression), await_promise=True)

    def mouse(self, kind, x, y, **extra):
        self.send("Input.dispatchMouseEvent", dict(type=kind, x=x, y=y, **extra))

    def close(self):
        try:
            self.send("Browser.close", session=False)
        except AssertionError:
            pass
        try:
            self._p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._p.kill()
            self._p.wait()
        os.close(self._w)
        os.close(self._r)
