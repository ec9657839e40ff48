#!/usr/bin/python3
"""A reverse proxy in front of a CalDAV server that answers every PUT
without its ETag, as some servers do: a publisher must still tell its own
writes from another client's.

  etagless_proxy.py TARGET_PORT
Listens on 127.0.0.1 on a free port, prints "PORT PID" on its first line
and forwards each request to 127.0.0.1:TARGET_PORT. Stops on SIGTERM.
"""
import http.server
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import forward  # noqa: E402

TARGET = int(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def relay(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        forward(self, body, TARGET, lambda name: self.command != "PUT" or name != "etag")

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = do_HEAD = relay

    def log_message(self, *args):
        pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print(server.server_address[1], os.getpid(), flush=True)
    server.serve_forever()


main()
