#!/usr/bin/env python3
"""A small HTTPS server for the update tests.

    update_server.py ROOT CERT KEY LOG

Serves the files of ROOT on 127.0.0.1 at a free port, which it prints as the first line
of its output once it listens. Each request appends "<path>\t<User-Agent>" to LOG.
The query of a request shapes the answer:

    nolength     no Content-Length header: the body ends when the connection closes
    pause=N      send N bytes of the body, then the rest once the file ROOT/release
                 appears (which it removes), or after twenty seconds
    sigpause=N   the same for a signature (a path ending in .sig), which the editor asks
                 for with the installer's query
    endless      no Content-Length and a body without end (cut at 64 MiB, so an editor
                 that never stops cannot fill the disk)
    status=N     answer with status N and no body
    redirect=U   answer 302 with Location U
"""

import http.server
import os
import ssl
import sys
import time
import urllib.parse

PAUSE_LIMIT_SECONDS = 20.0
ENDLESS_CUT = 64 * 1024 * 1024
ENDLESS_PIECE = b"x" * 65536


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    log_path = ""

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write("%s\t%s\n" % (url.path, self.headers.get("User-Agent", "")))

        if "redirect" in query:
            self.send_response(302)
            self.send_header("Location", query["redirect"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if "status" in query:
            self.send_response(int(query["status"][0]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return

        if "endless" in query:
            self.send_endless()
            return

        path = os.path.join(self.root, url.path.lstrip("/"))
        if not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if "nolength" not in query:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        pause_key = "sigpause" if url.path.endswith(".sig") else "pause"
        split = int(query[pause_key][0]) if pause_key in query else len(body)
        self.wfile.write(body[:split])
        self.wfile.flush()
        if split < len(body):
            self.wait_for_release()
            self.wfile.write(body[split:])

    def send_endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        sent = 0
        try:
            while sent < ENDLESS_CUT:
                self.wfile.write(ENDLESS_PIECE)
                sent += len(ENDLESS_PIECE)
        except (OSError, ssl.SSLError):
            pass  # the editor hung up, as it should

    def wait_for_release(self):
        release = os.path.join(self.root, "release")
        deadline = time.monotonic() + PAUSE_LIMIT_SECONDS
        while not os.path.exists(release) and time.monotonic() < deadline:
            time.sleep(0.02)
        if os.path.exists(release):
            os.remove(release)

    def log_message(self, format, *args):
        pass


def main():
    root, cert, key, log_path = sys.argv[1:5]
    Handler.root = root
    Handler.log_path = log_path
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
