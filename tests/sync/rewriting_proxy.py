#!/usr/bin/python3
"""A reverse proxy in front of a CalDAV server that changes the bytes of
its answers, as a broken or hostile server would send them.

  rewriting_proxy.py TARGET_PORT RULE_FILE
Listens on 127.0.0.1 on a free port, prints "PORT PID" on its first line
and forwards each request to 127.0.0.1:TARGET_PORT. While RULE_FILE
exists it holds FROM, a NUL byte and TO: each FROM in an answer's body
becomes TO. Stops on SIGTERM.
"""
import http.server
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import forward  # noqa: E402

TARGET = int(sys.argv[1])
RULE = sys.argv[2]


def rewritten(data):
    try:
        with open(RULE, "rb") as f:
            old, new = f.read().split(b"\0", 1)
    except FileNotFoundError:
        return data
    return data.replace(old, new)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def relay(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        forward(self, body, TARGET, change_body=rewritten)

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
