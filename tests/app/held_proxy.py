#!/usr/bin/python3
"""A reverse proxy for the window's tests that holds every request until
it is told to let them through: the test sees a refresh in flight for as
long as it likes, without any clock.

  held_proxy.py TARGET_PORT
Listens on 127.0.0.1 on a free port and prints the port on its first line.
Each request is forwarded to 127.0.0.1:TARGET_PORT once a line "go" has
come on standard input (from then on, all pass at once); a line "hold"
holds the next ones again. Prints "held" when a request starts to wait.
Stops on SIGTERM or at the end of its input.
"""
import http.server
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import forward  # noqa: E402

TARGET = int(sys.argv[1])
OPEN = threading.Event()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def relay(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        if not OPEN.is_set():
            print("held", flush=True)
            OPEN.wait()
        forward(self, body, TARGET)

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_REPORT = do_OPTIONS = do_HEAD = relay

    def log_message(self, *args):
        pass


def read_commands():
    for line in sys.stdin:
        if line.strip() == "go":
            OPEN.set()
        elif line.strip() == "hold":
            OPEN.clear()
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    print(server.server_address[1], flush=True)
    threading.Thread(target=read_commands, daemon=True).start()
    server.serve_forever()


main()
