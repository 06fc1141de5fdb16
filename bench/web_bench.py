#!/usr/bin/env python3
"""Benchmark rows of the page (not timed tests): what the page transfers, compressed; the time
from the page's request to the boot scene's first frame in headless Chromium on a local server;
the mean headless frame of the main menu and the Game 3 level inside the page.

usage: bench/web_bench.py SITE_DIR        (scripts/web build makes build/web/site)
"""
import gzip
import os
import pathlib
import statistics
import sys
import urllib.parse

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "web" / "tests"))
from cdp import Browser  # noqa: E402
import web_test  # noqa: E402


def sizes(site):
    total_raw = total_gz = 0
    print(f"{'file':<24} {'bytes':>10} {'gzip -9':>10}")
    for p in sorted(pathlib.Path(site).iterdir()):
        raw = p.read_bytes()
        gz = len(gzip.compress(raw, 9))
        total_raw += len(raw)
        total_gz += gz
        print(f"{p.name:<24} {len(raw):>10} {gz:>10}")
    print(f"{'everything':<24} {total_raw:>10} {total_gz:>10}  ({total_gz / 1e6:.2f} MB compressed; budget 6 MB)")


def frame_ms(b, url, scene, frames):
    code = urllib.parse.quote(f"start {scene}\nframes {frames}\n")
    # The scenario runs inside the page; the page times its whole run.
    run = next(web_test.RUNS)
    b.go(f"{url}?scenario=data:text/plain,{code}&run={run}")
    return b.wait_for(f"location.search.endsWith('&run={run}') && window.ld && ld.exitCode !== null ? ld.scenarioMs : null",
                      timeout=240)


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build" / "web" / "site")
    sizes(site)
    server = web_test.Server(site, str(ROOT / "tests" / "scenarios")).start()
    try:
        firsts = []
        for _ in range(5):
            b = Browser()
            b.size(*web_test.PHONE)
            b.go(server.url + "?no-worker")
            firsts.append(web_test.first_frame(b))
            b.close()
        print(f"request to the boot scene's first frame: median {statistics.median(firsts):.0f} ms "
              f"(runs: {', '.join(f'{t:.0f}' for t in firsts)}; aim under 2000 ms)")
        b = Browser()
        b.size(*web_test.PHONE)
        for scene in ("MainMenu", "Game3Level"):
            frame_ms(b, server.url, scene, 1)  # warm: the first run of a scene pays for caches
            short = min(frame_ms(b, server.url, scene, 1) for _ in range(3))
            long = min(frame_ms(b, server.url, scene, 1801) for _ in range(2))
            per = (long - short) / 1800
            print(f"page frame {scene:<12} {per * 1000:10.1f} us  ({per / (1000 / 60) * 100:.2f} % of 16.7 ms)")
        b.close()
    finally:
        server.stop()


if __name__ == "__main__":
    main()
