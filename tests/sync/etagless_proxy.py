#!/usr/bin/python3
"""A reverse proxy in front of a CalDAV server that answers every PUT
without its ETag, as some servers do: a publisher must still tell its own
writes from another client's.

  etagless_proxy.py TARGET_PORT
Listens on 127.0.0.1 on a free port, prints "PORT PID" on its first line
and forwards each request to 127.0.0.1:TARGET_PORT. Stops on SIGTERM.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import serve  # noqa: E402

serve(int(sys.argv[1]), keep_header=lambda command, name: command != "PUT" or name != "etag")
