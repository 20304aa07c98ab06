#!/usr/bin/env python3
"""Runs ZORVA-sim on a pseudo-terminal and prints what it costs the host.

Figures: CPU share while idle, resident memory 10 s after start and 60 s
after start (frames sent from 10 s on), and the time to the answer of a
frame, median and worst, over the frames sent one every 40 ms (the timer
ticks, each measuring both inputs over 30 output frames, fall among them).

    python3 bench/zorva_sim_bench.py [--program build/release/bin/ZORVA-sim]
"""

import argparse
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FRAME = b":TOVC0200000070000000000000\r\n"
ANSWER = b":FRVC06"
HOST_TIMEOUT_S = 0.7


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

        latencies = []
        lost = 0
        next_send = time.monotonic()
        while time.monotonic() - started < options.total:
            os.write(master, FRAME)
            took = console.wait_for(ANSWER, 2.0)
            if took is None:
                lost += 1
            else:
                latencies.append(took)
            next_send += options.interval
            pause = next_send - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            else:
                next_send = time.monotonic()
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
        ms = [t * 1000 for t in latencies]
        late = sum(1 for t in latencies if t > HOST_TIMEOUT_S)
        print(f"answer latency     median {statistics.median(ms):.2f} ms, worst {max(ms):.1f} ms "
              f"over {len(ms)} frames ({late} beyond {HOST_TIMEOUT_S * 1000:.0f} ms, {lost} unanswered)")
    else:
        print("answer latency     no frame answered")


if __name__ == "__main__":
    main()
