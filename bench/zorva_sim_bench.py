#!/usr/bin/env python3
"""Runs ZORVA-sim on a pseudo-terminal and prints what it costs the host.

Figures: CPU share while idle, resident memory 10 s after start and 60 s
after start (frames sent from 10 s on), and the time to the answer of a
frame. Frames go out on a fixed schedule, one every 40 ms whether or not the
one before was answered, as a host that polls would send them; each answer
is matched to its frame in order. A timer tick (every 2 s, measuring both
inputs over 30 output frames) that holds the program up therefore delays
every frame sent meanwhile, and the figures show it: p50, p90, p99, worst
and the share of frames answered later than 50 ms.

    python3 bench/zorva_sim_bench.py [--program build/release/bin/ZORVA-sim]
"""

import argparse
import os
import pty
import select
import shutil
import math
import subprocess
import sys
import tempfile
import time

FRAME = b":TOVC0200000070000000000000\r\n"
ANSWER = b":FRVC06"
HOST_TIMEOUT_S = 0.7
SLOW_S = 0.05
GRACE_S = 2.0


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


class Console:
    """The master side of the program's terminal."""

    def __init__(self, fd):
        self.fd = fd
        self.buffer = b""

    def drain(self):
        while select.select([self.fd], [], [], 0)[0]:
            try:
                self.buffer += os.read(self.fd, 4096)
            except OSError:
                return

    def take_all(self, text):
        """How many times `text` arrived; the buffer keeps what follows."""
        count = 0
        while True:
            at = self.buffer.find(text)
            if at < 0:
                # A partial match may still be arriving.
                self.buffer = self.buffer[-(len(text) - 1):]
                return count
            count += 1
            self.buffer = self.buffer[at + len(text):]

    def wait_for(self, text, timeout_s):
        """Seconds until `text` arrived, or None after the time-out."""
        start = time.monotonic()
        while True:
            at = self.buffer.find(text)
            if at >= 0:
                self.buffer = self.buffer[at + len(text):]
                return time.monotonic() - start
            left = timeout_s - (time.monotonic() - start)
            if left <= 0:
                return None
            if select.select([self.fd], [], [], left)[0]:
                try:
                    self.buffer += os.read(self.fd, 4096)
                except OSError:
                    return None


def percentile(ordered, p):
    """Nearest-rank percentile of an ascending list."""
    rank = max(1, math.ceil(p / 100.0 * len(ordered)))
    return ordered[rank - 1]


def send_on_schedule(master, console, end, interval):
    """Sends a frame every `interval` seconds until `end`, never waiting for
    an answer first, and times each answer from its frame's sending. Returns
    the latencies in seconds and the number of frames still unanswered
    GRACE_S after the last one went out."""
    sent = []  # sending times of the frames not yet answered, oldest first
    latencies = []
    next_send = time.monotonic()
    last_send = next_send
    while True:
        now = time.monotonic()
        if now < end and now >= next_send:
            os.write(master, FRAME)
            last_send = time.monotonic()
            sent.append(last_send)
            # The schedule stays fixed: a late sending does not move the next.
            next_send += interval
            continue
        if now >= end and (not sent or now > last_send + GRACE_S):
            return latencies, len(sent)
        wait = next_send - now if now < end else last_send + GRACE_S - now
        if select.select([master], [], [], max(0.0, wait))[0]:
            try:
                console.buffer += os.read(master, 4096)
            except OSError:
                return latencies, len(sent)
            arrived = time.monotonic()
            for _ in range(console.take_all(ANSWER)):
                if sent:
                    latencies.append(arrived - sent.pop(0))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", default=os.path.join(top, "build/release/bin/ZORVA-sim"))
    parser.add_argument("--table", default=os.path.join(top, "data/TELVARO_SigModeTBL.csv"))
    parser.add_argument("--inputs", default="1080p60,720p50")
    parser.add_argument("--idle", type=float, default=10.0, help="seconds idle after start")
    parser.add_argument("--total", type=float, default=60.0, help="seconds from start to the last figure")
    parser.add_argument("--interval", type=float, default=0.04, help="seconds between frames")
    options = parser.parse_args()
    # The program runs in its own root folder; a path given relative to here
    # must still name it.
    options.program = os.path.abspath(options.program)
    options.table = os.path.abspath(options.table)

    root = tempfile.mkdtemp(prefix="zorva-bench-")
    shutil.copy(options.table, os.path.join(root, "TELVARO_SigModeTBL.csv"))
    environment = dict(os.environ, ZORVA_ROOT=root, ZORVA_SIM_INPUT=options.inputs)
    master, slave = pty.openpty()
    program = subprocess.Popen([options.program], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                               env=environment, cwd=root, close_fds=True)
    os.close(slave)
    console = Console(master)
    try:
        started = time.monotonic()
        if console.wait_for(ANSWER, 10.0) is None:
            sys.exit("the program did not start: " + console.buffer.decode(errors="replace"))

        cpu_before = cpu_seconds(program.pid)
        idle_start = time.monotonic()
        while time.monotonic() - started < options.idle:
            console.drain()
            time.sleep(0.1)
        idle_cpu = (cpu_seconds(program.pid) - cpu_before) / (time.monotonic() - idle_start)
        rss_idle = resident_kib(program.pid)

        console.buffer = b""
        latencies, lost = send_on_schedule(master, console, started + options.total, options.interval)
        rss_end = resident_kib(program.pid)
        elapsed = time.monotonic() - started

        os.write(master, b"quit\r\n")
        console.wait_for(b"quit", 2.0)
    finally:
        if program.poll() is None:
            program.terminate()
        program.wait(timeout=5)
        os.close(master)
        shutil.rmtree(root, ignore_errors=True)

    print(f"program            {options.program}")
    print(f"idle CPU           {idle_cpu * 100:.2f} % of one core")
    print(f"resident memory    {rss_idle} KiB after {options.idle:.0f} s, {rss_end} KiB after {elapsed:.0f} s")
    if latencies:
        ms = sorted(t * 1000 for t in latencies)
        slow = sum(1 for t in ms if t > SLOW_S * 1000)
        late = sum(1 for t in ms if t > HOST_TIMEOUT_S * 1000)
        print(f"answer latency     p50 {percentile(ms, 50):.2f} ms, p90 {percentile(ms, 90):.2f} ms, "
              f"p99 {percentile(ms, 99):.1f} ms, worst {ms[-1]:.1f} ms over {len(ms)} frames")
        print(f"                   {100.0 * slow / len(ms):.2f} % later than {SLOW_S * 1000:.0f} ms, "
              f"{late} beyond the host's {HOST_TIMEOUT_S * 1000:.0f} ms, {lost} unanswered")
    else:
        print("answer latency     no frame answered")

if __name__ == "__main__":
    main()
