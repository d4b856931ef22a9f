#!/usr/bin/env python3
"""Benchmark: the engine's speed with the HTML log (xLog) on against off.

The same positions are searched to the same depth by one process, with the log off and on in
turn, round after round; every position starts from "ucinewgame". The log does not change the
search, so both modes search the same nodes (checked here) and their times compare directly.
The time is the engine process's processor time (user and system), which a machine shared with
other work disturbs far less than the wall-clock time (also shown). Prints the times of each
round and mode, then the median times, speeds and their ratio.

Usage: xlog_bench.py [--engine PATH] [--depth N] [--rounds R] [--kelm]
  --engine  the engine program (default: build/engine64 beside this tools folder)
  --depth   search depth ("go depth N"), default 12
  --rounds  rounds of off and on, default 3
  --kelm    the kelm dialect, whose deep iterations add sample lines and sample rows
"""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile
import time

POSITIONS = [
    ("start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
    ("tt-1", "4r3/1b2rp1k/1p1q1bpp/pP1p3P/P1pP4/4PB2/2Q2PP1/2R1RNK1 w - - 0 1"),
    ("tt-2", "2k5/pb1r1pr1/8/1qNp4/1ppB4/6P1/1P3PBP/R4RK1 b - - 0 1"),
    ("middle", "r1bqk2r/pppnbpp1/3p1n1p/4p3/2BPP3/2N2N1P/PPP2PP1/R1BQK2R w KQkq - 0 1"),
    ("end", "8/8/2p3p1/R1b1p1r1/2kp4/5RB1/PPP1KPP1/6r1 b - - 0 1"),
]


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_mode(engine, depth, log_on, kelm):
    """Searches every position once; returns (processor seconds of the engine, wall seconds of
    its searches, nodes summed over the positions)."""
    cpu_before = children_cpu_seconds()
    with tempfile.TemporaryDirectory() as directory:
        process = subprocess.Popen([engine], cwd=directory, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True, bufsize=1)

        def send(line):
            process.stdin.write(line + "\n")
            process.stdin.flush()

        def wait_for(prefix):
            last_nodes = 0
            for line in process.stdout:
                words = line.split()
                if "nodes" in words and "score" in words:
                    last_nodes = int(words[words.index("nodes") + 1])
                if line.startswith(prefix):
                    return last_nodes
            raise RuntimeError("the engine ended early")

        send("uci")
        wait_for("uciok")
        send("setoption name Max CPUs value 1")
        if kelm:
            send("kelm")
        if log_on:
            send("setoption name xLog value true")
        seconds = 0.0
        nodes = 0
        for _, fen in POSITIONS:
            send("ucinewgame")
            send("position fen " + fen)
            send("isready")
            wait_for("readyok")
            start = time.monotonic()
            send("go depth %d" % depth)
            nodes += wait_for("bestmove")
            seconds += time.monotonic() - start
        send("quit")
        process.wait(timeout=30)
        pages = [name for name in os.listdir(directory) if name.endswith(".html")]
        if log_on and not pages:
            raise RuntimeError("no page was written")
    return children_cpu_seconds() - cpu_before, seconds, nodes


def main():
    default_engine = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "engine64")
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", default=default_engine)
    parser.add_argument("--depth", type=int, default=12)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--kelm", action="store_true")
    args = parser.parse_args()

    times = {False: [], True: []}
    nodes = {}
    for round_number in range(1, args.rounds + 1):
        for log_on in (False, True):
            cpu, wall, count = run_mode(args.engine, args.depth, log_on, args.kelm)
            times[log_on].append(cpu)
            nodes[log_on] = count
            print("round %d  xLog %-3s  processor %8.3f s  wall %8.3f s  %10d nodes" %
                  (round_number, "on" if log_on else "off", cpu, wall, count))
    if nodes[False] != nodes[True]:
        print("the log changed the search: %d nodes without it, %d with it" % (nodes[False], nodes[True]))
    off = statistics.median(times[False])
    on = statistics.median(times[True])
    print("median processor time  xLog off %.3f s (%d nodes/s)   xLog on %.3f s (%d nodes/s)   on/off %.3f" %
          (off, nodes[False] / off, on, nodes[True] / on, on / off))


if __name__ == "__main__":
    main()
