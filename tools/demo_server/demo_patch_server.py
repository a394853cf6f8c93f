#!/usr/bin/python3
"""A patch server for the demo: serves a folder of client versions on loopback.

    demo_patch_server.py --root FOLDER [--port 47802] [--log FILE] [--ready FILE]

GET /ryn/<version>/<file> answers with FOLDER/<version>/<file>; anything else, and any
path that would leave FOLDER, is a 404. Every request is logged as one line. With --ready
the server writes its port into that file once it listens, so a script can wait for it.
"""
import argparse
import http.server
import os
import shutil
import sys
import urllib.parse

PREFIX = "/ryn/"


class PatchHandler(http.server.BaseHTTPRequestHandler):
    server_version = "RynDemoPatchServer/1.0"
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        path = self.resolve(self.path)
        if path is None or not os.path.isfile(path):
            self.answer_missing()
            return
        size = os.path.getsize(path)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(path, "rb") as source:
            shutil.copyfileobj(source, self.wfile, 1024 * 1024)

    def resolve(self, target):
        target = urllib.parse.urlsplit(target).path
        if not target.startswith(PREFIX):
            return None
        relative = urllib.parse.unquote(target[len(PREFIX):])
        root = os.path.realpath(self.server.root)
        path = os.path.realpath(os.path.join(root, relative))
        if os.path.commonpath([root, path]) != root:
            return None
        return path

    def answer_missing(self):
        body = b"not found\n"
        self.send_response(404)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        self.server.log.write("%s\n" % (format % args))
        self.server.log.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder with one subfolder per version")
    parser.add_argument("--port", type=int, default=47802)
    parser.add_argument("--log", help="request log (default: standard error)")
    parser.add_argument("--ready", help="file that receives the port once the server listens")
    options = parser.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), PatchHandler)
    server.daemon_threads = True
    server.root = options.root
    server.log = open(options.log, "a", encoding="utf-8") if options.log else sys.stderr
    if options.ready:
        with open(options.ready, "w", encoding="ascii") as ready:
            ready.write("%d\n" % server.server_address[1])
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
