#!/usr/bin/env python3
"""Serves the built page on 127.0.0.1 (standard library only).

usage: serve.py SITE_DIR [--port N] [--mount PREFIX=DIR ...]
The page's files come from SITE_DIR; each --mount serves a folder under /PREFIX/ too (the tests
play the project's scenario files inside the page). Prints the address, then serves
until stopped. --port 0 picks a free port.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
                      ".js": "text/javascript", ".data": "application/octet-stream"}
    mounts = {}

    def translate_path(self, path):
        clean = path.split("?", 1)[0].split("#", 1)[0]
        for prefix, folder in self.mounts.items():
            if clean.startswith(f"/{prefix}/"):
                rel = os.path.normpath(clean[len(prefix) + 2:]).lstrip("/")
                if rel.startswith(".."):  # nothing outside the folder
                    return os.path.join(self.directory, "missing")
                return os.path.join(folder, rel)
        return super().translate_path(path)

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("site")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--mount", action="append", default=[])
    a = ap.parse_args()
    Handler.mounts = {m.split("=", 1)[0].strip("/"): os.path.abspath(m.split("=", 1)[1]) for m in a.mount}
    handler = functools.partial(Handler, directory=os.path.abspath(a.site))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), handler)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
