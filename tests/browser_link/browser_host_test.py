#!/usr/bin/env python3
"""corvalen-browser as a browser starts it: with no Corvalen running it says
so for every message, starts Corvalen from its folder only when asked, and
ends at once on a frame longer than it takes.
Usage: browser_host_test.py <corvalen-browser>"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

failures = 0


def check(ok, what):
    global failures
    print(("ok: " if ok else "FAILED: ") + what)
    if not ok:
        failures += 1


def frame(message):
    data = json.dumps(message).encode()
    return struct.pack("=I", len(data)) + data


def read_frame(stream):
    head = stream.read(4)
    if len(head) < 4:
        return None
    (size,) = struct.unpack("=I", head)
    return json.loads(stream.read(size))


with tempfile.TemporaryDirectory() as folder:
    host = os.path.join(folder, "corvalen-browser")
    shutil.copy(sys.argv[1], host)
    started = os.path.join(folder, "started")
    program = os.path.join(folder, "Corvalen")
    with open(program, "w") as script:
        script.write("#!/bin/sh\ntouch '%s'\n" % started)
    os.chmod(program, 0o755)

    child = subprocess.Popen([host, "chrome-extension://dpelcnbbklbmoogbpngopdionilcedjc/"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    child.stdin.write(frame({"type": "ping"}))
    child.stdin.flush()
    answer = read_frame(child.stdout)
    check(answer == {"type": "error", "error": "not-running", "message": "Corvalen is not running."},
          "without Corvalen the host answers not-running")
    time.sleep(0.3)
    check(not os.path.exists(started), "the host does not start Corvalen by itself")
    child.stdin.write(frame({"type": "start"}))
    child.stdin.flush()
    check(read_frame(child.stdout) == {"type": "starting"}, "asked, the host starts Corvalen")
    for _ in range(50):
        if os.path.exists(started):
            break
        time.sleep(0.1)
    check(os.path.exists(started), "Corvalen from the host's own folder ran")
    child.stdin.write(struct.pack("=I", 64 * 1024 + 1) + b"x" * 16)
    child.stdin.flush()
    try:
        status = child.wait(timeout=5)
    except subprocess.TimeoutExpired:
        child.kill()
        status = None
    check(status not in (None, 0), "an overlong frame ends the host")
    check(child.stderr.read() == b"", "the host writes nothing to its standard error")

sys.exit(1 if failures else 0)
