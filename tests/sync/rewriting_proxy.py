#!/usr/bin/python3
"""A reverse proxy in front of a CalDAV server that changes the bytes of
its answers, as a broken or hostile server would send them.

  rewriting_proxy.py TARGET_PORT RULE_FILE
Listens on 127.0.0.1 on a free port, prints "PORT PID" on its first line
and forwards each request to 127.0.0.1:TARGET_PORT. While RULE_FILE
exists it holds FROM, a NUL byte and TO: each FROM in an answer's body
becomes TO. Stops on SIGTERM.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from forwarding import serve  # noqa: E402

RULE = sys.argv[2]


def rewritten(data):
    try:
        with open(RULE, "rb") as f:
            old, new = f.read().split(b"\0", 1)
    except FileNotFoundError:
        return data
    return data.replace(old, new)


serve(int(sys.argv[1]), change_body=rewritten)
