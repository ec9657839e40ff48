#!/usr/bin/python3
"""Runs a program on a terminal of its own and answers its question.

  terminal.py ANSWER PROGRAM ARGS...

Waits (at most 60 s) until the program's output ends in ": " after the text
"Password for ", types ANSWER and a line end, and prints everything the
program wrote to its terminal, then "exit N".
"""
import os
import pty
import select
import sys
import time

answer, program = sys.argv[1].encode(), sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(program[0], program)
out = b""
asked = False
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 1)
    if not ready:
        continue
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    out += data
    if not asked and b"Password for " in out and out.endswith(b": "):
        os.write(fd, answer + b"\n")
        asked = True
_, status = os.waitpid(pid, 0)
sys.stdout.write(out.decode("utf-8", "replace").replace("\r\n", "\n"))
print("exit", os.waitstatus_to_exitcode(status))
