"""A small driver of headless Chromium over its DevTools protocol (standard library only).

The browser speaks the protocol over a pipe (--remote-debugging-pipe): JSON messages ended by a
NUL byte, the browser reading fd 3 and writing fd 4. One page target, attached flat.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium_flags(user_dir):
    flags = ["--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-default-browser-check", "--remote-debugging-pipe", f"--user-data-dir={user_dir}",
             "--enable-features=NetworkServiceInProcess", "--autoplay-policy=user-gesture-required"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")  # the sandbox refuses to run as root
    return flags


class Browser:
    def __init__(self, user_dir=None):
        self.own_dir = user_dir is None
        self.user_dir = user_dir or tempfile.mkdtemp(prefix="ld-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The child sees the pipe ends as fds 3 and 4.
        def child_fds():
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)  # out of the way of 3 and 4
            os.dup2(r, 3)
            os.dup2(w, 4)
        self.proc = subprocess.Popen([shutil.which("chromium") or "chromium", *chromium_flags(self.user_dir), "about:blank"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=child_fds, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next = 0
        self._replies = {}
        self._events = []
        self._cv = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        for domain in ("Page", "Runtime"):
            self.page(f"{domain}.enable")

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                break
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                with self._cv:
                    if "id" in msg:
                        self._replies[msg["id"]] = msg
                    else:
                        self._events.append(msg)
                    self._cv.notify_all()

    def call(self, method, session=None, timeout=60, **params):
        with self._cv:
            self._next += 1
            mid = self._next
        msg = {"id": mid, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + timeout
        with self._cv:
            while mid not in self._replies:
                left = deadline - time.time()
                if left <= 0:
                    raise TimeoutError(method)
                self._cv.wait(left)
            reply = self._replies.pop(mid)
        if "error" in reply:
            raise RuntimeError(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def page(self, method, timeout=60, **params):
        return self.call(method, session=self.session, timeout=timeout, **params)

    def eval(self, expression, timeout=60):
        r = self.page("Runtime.evaluate", timeout=timeout, expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expression, timeout=60, step=0.05):
        deadline = time.time() + timeout
        while time.time() < deadline:
            v = self.eval(expression)
            if v:
                return v
            time.sleep(step)
        raise TimeoutError(expression)

    def size(self, width, height, scale):
        """A touch phone or tablet: width x height device pixels at a device scale factor."""
        self.page("Emulation.setDeviceMetricsOverride", width=round(width / scale), height=round(height / scale),
                  deviceScaleFactor=scale, mobile=True, screenOrientation={"type": "landscapePrimary", "angle": 90})
        self.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def go(self, url):
        self.page("Page.navigate", url=url)

    def touch(self, kind, x, y):
        """A real touch event at CSS pixel (x, y): kind is touchStart, touchMove or touchEnd."""
        points = [] if kind == "touchEnd" else [{"x": x, "y": y, "id": 1, "radiusX": 6, "radiusY": 6, "force": 1}]
        self.page("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def drag(self, x0, y0, x1, y1, steps=12, frame=1 / 60):
        self.touch("touchStart", x0, y0)
        time.sleep(frame * 3)
        for i in range(1, steps + 1):
            t = i / steps
            self.touch("touchMove", x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)
            time.sleep(frame * 2)
        time.sleep(frame * 3)
        self.touch("touchEnd", x1, y1)

    def tap(self, x, y, hold=0.1):
        self.touch("touchStart", x, y)
        time.sleep(hold)
        self.touch("touchEnd", x, y)

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def kill(self):
        """Ends the browser process at once (no clean shut-down)."""
        self.proc.kill()
        self.proc.wait()

    def close(self):
        if self.proc.poll() is None:
            try:
                self.call("Browser.close", timeout=5)
            except Exception:
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.kill()
        if self.own_dir:
            shutil.rmtree(self.user_dir, ignore_errors=True)
