#!/usr/bin/env python3
"""A small HTTPS server for the update tests.

    update_server.py ROOT CERT KEY LOG

Serves the files of ROOT on 127.0.0.1 at a free port, which it prints as the first line
of its output once it listens. Each request appends "<path>\t<User-Agent>" to LOG.
The query of a request shapes the answer:

    nolength     no Content-Length header: the body ends when the connection closes
    pause=N      send N bytes of the body, then the rest once the file ROOT/release
                 appears (which it removes), or after five seconds
    status=N     answer with status N and no body
    redirect=U   answer 302 with Location U
"""

import http.server
import os
import ssl
import sys
import time
import urllib.parse

PAUSE_LIMIT_SECONDS = 5.0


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
        split = int(query["pause"][0]) if "pause" in query else len(body)
        self.wfile.write(body[:split])
        self.wfile.flush()
        if split < len(body):
            self.wait_for_release()
            self.wfile.write(body[split:])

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
