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
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import serve  # noqa: E402

OPEN = threading.Event()


def hold():
    if not OPEN.is_set():
        print("held", flush=True)
        OPEN.wait()


def read_commands():
    for line in sys.stdin:
        if line.strip() == "go":
            OPEN.set()
        elif line.strip() == "hold":
            OPEN.clear()
    os._exit(0)


serve(int(sys.argv[1]), before=hold, first_line=str, beside=read_commands)
