#!/usr/bin/env python3
"""The page in headless Chromium: the project's scenarios played inside the page, real touches
at a phone's and a tablet's size, progress kept across a reload and a killed browser, an
offline start, and the page's screenshots.

usage: web_test.py SITE_DIR SCENARIOS_DIR [--shots DIR] [--only NAME]
Prints one line a check and closes with "N passed, N failed".
"""
import argparse
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
PHONE = (2400, 1080, 3)   # 20:9 phone, device pixels and scale
TABLET = (2048, 1536, 2)  # 4:3 tablet


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, site, scenarios, port=None):
        self.site, self.scenarios, self.port = site, scenarios, port or free_port()
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([sys.executable, str(HERE.parent / "serve.py"), self.site, "--port", str(self.port),
                                      "--mount", f"scenarios={self.scenarios}", "--mount", f"web-scenarios={HERE / 'scenarios'}"], stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        return self

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()
            self.proc = None


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def run(self, name, fn, *args):
        t0 = time.time()
        try:
            fn(*args)
            self.passed += 1
            print(f"ok   {name} ({time.time() - t0:.1f} s)", flush=True)
        except Exception as e:  # one check's fault does not stop the others
            self.failed += 1
            print(f"FAIL {name}: {e}", flush=True)
            traceback.print_exc(limit=3)


def first_frame(b, timeout=60):
    # Only a page that is loading or newer than any earlier one: navigations here always go
    # to a new address or after a fresh browser.
    return b.wait_for("document.readyState !== 'loading' && window.ld && ld.firstFrameMs", timeout=timeout)


def open_page(b, url, query="", timeout=60):
    # The page at url + query, up to its first frame. The address is waited for first, so that
    # the last page's first frame is never taken for this one's (give a query of its own).
    b.go(url + query)
    if query:
        b.wait_for(f"location.search === {query!r}", timeout=timeout)
    first_frame(b)


RUNS = iter(range(1, 1 << 30))


def play_scenario(b, url, rel, extra="", folder="scenarios"):
    run = next(RUNS)  # marks this page load, so the last page's report is never read as this one's
    b.go(f"{url}?scenario=/{folder}/{rel}{extra}&run={run}")
    got = b.wait_for(f"location.search.endsWith('&run={run}') && window.ld && ld.exitCode !== null"
                     " ? {code: ld.exitCode, report: ld.report} : null", timeout=240)
    if got["code"] != 0:
        raise AssertionError(f"{rel}: exit {got['code']}\n{got['report'][-3000:]}")
    last = [line for line in got["report"].splitlines() if " passed, " in line]
    if not last or not last[-1].endswith(" 0 failed"):
        raise AssertionError(f"{rel}: no clean closing line\n{got['report'][-2000:]}")


def scenario_files(root):
    # fixtures/ play their own small assets folders, not the page's: they stay on the desktop.
    return sorted(str(p.relative_to(root)) for p in pathlib.Path(root).rglob("*.scn") if p.parts[len(pathlib.Path(root).parts)] != "fixtures")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("site")
    ap.add_argument("scenarios")
    ap.add_argument("--shots")
    ap.add_argument("--only")
    a = ap.parse_args()
    checks = Checks()
    server = Server(a.site, a.scenarios).start()
    work = tempfile.mkdtemp(prefix="ld-web-test-")
    try:
        wanted = lambda name: not a.only or a.only in name  # noqa: E731

        # ---- the scenarios, inside the page ----------------------------------------------------
        b = Browser()
        b.size(*PHONE)
        for rel in scenario_files(a.scenarios):
            if wanted(rel):
                checks.run(f"scenario {rel}", play_scenario, b, server.url, rel)
        b.close()

        # ---- real touches at a phone's and a tablet's size -------------------------------------
        def touches(size, shot):
            b = Browser()
            try:
                b.size(*size)
                open_page(b, server.url, "?no-worker")
                w, h = b.eval("[innerWidth, innerHeight]")
                # Taps and a long hold all over the boot scene and the menu; the page must not
                # scroll, zoom, select or open a menu, and the game must keep drawing.
                for fx, fy in ((0.1, 0.1), (0.5, 0.5), (0.9, 0.8), (0.3, 0.7)):
                    b.tap(w * fx, h * fy)
                b.touch("touchStart", w * 0.5, h * 0.5)
                time.sleep(1.0)
                b.touch("touchEnd", w * 0.5, h * 0.5)
                b.drag(w * 0.2, h * 0.5, w * 0.8, h * 0.5)
                state = b.eval("({x: scrollX, y: scrollY, zoom: visualViewport.scale, sel: String(getSelection())})")
                assert state == {"x": 0, "y": 0, "zoom": 1, "sel": ""}, state
                # The back button stays in the game.
                here = b.eval("location.href")
                b.eval("history.back()")
                time.sleep(0.5)
                assert b.eval("location.href") == here and b.eval("!!(window.ld && ld.firstFrameMs)"), "back left the game"
                canvas = b.eval("[document.getElementById('canvas').width, document.getElementById('canvas').height]")
                assert canvas == [size[0], size[1]], f"the canvas is {canvas}, not the device's pixels"
                errors = [e for e in b._events if e.get("method") == "Runtime.exceptionThrown"]
                assert not errors, errors[0]["params"]["exceptionDetails"].get("exception", {}).get("description")
                time.sleep(2.5)  # the boot scene hands over to the menu
                if shot:
                    b.screenshot(shot)
            finally:
                b.close()
        for name, size in (("phone 2400x1080", PHONE), ("tablet 2048x1536", TABLET)):
            if wanted("touch"):
                shot = os.path.join(a.shots, f"web_menu_{size[0]}x{size[1]}.png") if a.shots else None
                checks.run(f"touches {name}", touches, size, shot)

        # ---- a phone held upright: the turn picture, not a squeezed game ------------------------
        def upright(shot):
            b = Browser()
            try:
                b.page("Emulation.setDeviceMetricsOverride", width=360, height=800, deviceScaleFactor=3, mobile=True,
                       screenOrientation={"type": "portraitPrimary", "angle": 0})
                b.page("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
                open_page(b, server.url, "?no-worker")
                assert b.eval("getComputedStyle(document.getElementById('turn')).display") == "flex"
                b.size(*PHONE)  # turned on its side: the picture goes, the game shows
                b.wait_for("getComputedStyle(document.getElementById('turn')).display === 'none'", timeout=5)
                if shot:
                    b.page("Emulation.setDeviceMetricsOverride", width=360, height=800, deviceScaleFactor=3, mobile=True,
                           screenOrientation={"type": "portraitPrimary", "angle": 0})
                    time.sleep(1.0)
                    b.screenshot(shot)
            finally:
                b.close()
        if wanted("upright"):
            checks.run("a phone held upright shows the turn picture",
                       upright, os.path.join(a.shots, "web_turn_1080x2400.png") if a.shots else None)

        # ---- play by finger: Game 1 from the main menu to a finished level; Game 3 by holding -
        def play_by_finger(size, shot, keep_checks):
            profile = os.path.join(work, f"finger-{size[0]}")
            b = Browser(profile)
            try:
                b.size(*size)
                open_page(b, server.url, "?no-worker")
                probe = lambda q: b.eval(f"Module.ccall('ld_probe', 'string', ['string'], [{q!r}])")  # noqa: E731

                def until(q, timeout=20):
                    deadline = time.time() + timeout
                    while time.time() < deadline:
                        if probe(q) == "ok":
                            return
                        time.sleep(0.1)
                    raise AssertionError(f"{q}: {probe(q)}")

                def at(sel):
                    got = probe("at " + sel)
                    try:
                        x, y = (float(v) for v in got.split())
                    except ValueError:
                        raise AssertionError(f"{sel}: {got}")
                    return x, y

                until("expect-scene MainMenu", 15)
                time.sleep(0.5)
                b.tap(*at("Canvas/Games/Game1"))
                until("expect-scene Game1Menu")
                time.sleep(0.5)
                b.tap(*at("Canvas/Pages/Page0/Buttons/Level1"))
                until("expect-scene Game1Level")
                time.sleep(0.5)
                until("expect-count type:DragDropUI 4")
                for i in range(4):
                    gx, gy = at(f"type:DragDropUI@{i}")
                    tx, ty = at(f"type:DragDropUI@{i}.partTop")
                    b.drag(gx + 6, gy - 4, tx + 6, ty - 4, steps=16)
                    time.sleep(0.3)
                until("expect-fill Hud/Bar/Fill 1")
                until("expect-active Hud/PanelComplete true", 5)
                if shot:
                    time.sleep(0.6)
                    b.screenshot(shot)
                if keep_checks:
                    # The next-level button stores level 2; once that write has returned and the
                    # page has written the data folder back, a reload and then a killed browser
                    # find it.
                    syncs = b.eval("ld.syncs")
                    b.tap(*at("Hud/PanelComplete/Next"))
                    until("expect-pref LevelTrainGame1 2", 5)
                    b.wait_for(f"ld.syncs > {syncs} && !ld.syncing", timeout=10)
                    open_page(b, server.url, "?no-worker&reloaded")
                    assert probe("expect-pref LevelTrainGame1 2") == "ok", "after a reload: " + probe("expect-pref LevelTrainGame1 2")
                    b.kill()  # no clean shut-down
                    b = Browser(profile)
                    b.size(*size)
                    open_page(b, server.url, "?no-worker")
                    got = probe("expect-pref LevelTrainGame1 2")
                    assert got == "ok", "after the browser was killed: " + got

                # Game 3: back to the menu, open the level and hold one finger until it is done.
                open_page(b, server.url, "?no-worker&game3")
                until("expect-scene MainMenu", 15)
                time.sleep(0.5)
                b.tap(*at("Canvas/Games/Game3"))
                until("expect-scene Game3Menu")
                time.sleep(0.5)
                b.tap(*at("Canvas/Start"))
                until("expect-scene Game3Level")
                time.sleep(0.5)
                w, h = b.eval("[innerWidth, innerHeight]")
                b.touch("touchStart", w * 0.5, h * 0.55)
                deadline = time.time() + 120
                while probe("expect-active Canvas/PanelComplete true") != "ok" and time.time() < deadline:
                    b.touch("touchMove", w * 0.5, h * 0.55)
                    time.sleep(0.5)
                b.touch("touchEnd", w * 0.5, h * 0.55)
                until("expect-active Canvas/PanelComplete true", 1)
                assert probe("expect-active Canvas/PanelRestart false") == "ok", "a held screen met a restart zone"
            finally:
                b.close()
        for name, size in (("phone 2400x1080", PHONE), ("tablet 2048x1536", TABLET)):
            if wanted("finger"):
                shot = os.path.join(a.shots, f"web_game1_done_{size[0]}x{size[1]}.png") if a.shots else None
                checks.run(f"play by finger {name}" + (", progress kept across a reload and a killed browser" if size == PHONE else ""),
                           play_by_finger, size, shot, size == PHONE)

        # ---- progress kept: a reload, and a browser killed right after the write -------------
        def kept_across_reload():
            b = Browser()
            try:
                b.size(*PHONE)
                play_scenario(b, server.url, "write.scn", "&keep", "web-scenarios")
                b.wait_for("ld.storage === 'kept' && ld.syncs > 0 && !ld.syncing", timeout=20)
                play_scenario(b, server.url, "read.scn", "&keep", "web-scenarios")
            finally:
                b.close()

        def kept_across_kill():
            profile = os.path.join(work, "profile")
            b = Browser(profile)
            b.size(*PHONE)
            play_scenario(b, server.url, "write.scn", "&keep", "web-scenarios")
            b.wait_for("ld.storage === 'kept' && ld.syncs > 0 && !ld.syncing", timeout=20)
            b.kill()  # no clean shut-down
            b = Browser(profile)
            try:
                b.size(*PHONE)
                play_scenario(b, server.url, "read.scn", "&keep", "web-scenarios")
            finally:
                b.close()
        def storage_refused():
            b = Browser()
            try:
                b.size(*PHONE)
                # As a private window that keeps nothing: no IndexedDB at all.
                b.page("Page.addScriptToEvaluateOnNewDocument",
                       source="Object.defineProperty(window, 'indexedDB', {value: undefined});")
                play_scenario(b, server.url, "write.scn", "&keep", "web-scenarios")
                assert b.eval("ld.storage") == "session", b.eval("ld.storage")
                notices = b.eval("ld.log.filter(l => l.includes('keeps no storage'))")
                assert len(notices) == 1, notices
            finally:
                b.close()
        if wanted("progress") or wanted("storage"):
            checks.run("storage refused: the game plays on with one notice", storage_refused)
        if wanted("progress"):
            checks.run("progress kept across a reload", kept_across_reload)
            checks.run("progress kept across a killed browser", kept_across_kill)

        # ---- offline after one visit -------------------------------------------------------------
        def offline():
            profile = os.path.join(work, "offline")
            b = Browser(profile)
            try:
                b.size(*TABLET)
                open_page(b, server.url)
                b.wait_for("navigator.serviceWorker.ready.then(r => !!r.active)", timeout=60)
                b.wait_for("caches.keys().then(k => Promise.all(k.map(n => caches.open(n).then(c => c.keys()))))"
                           ".then(l => l.flat().length >= 10)", timeout=60)
                server.stop()
                open_page(b, server.url, "?offline", timeout=30)
                if a.shots:
                    time.sleep(2.5)
                    b.screenshot(os.path.join(a.shots, "web_offline_2048x1536.png"))
            finally:
                b.close()
                server.start()
        if wanted("offline"):
            checks.run("offline start after one visit", offline)
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
