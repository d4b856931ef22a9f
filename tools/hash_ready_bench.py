#!/usr/bin/env python3
"""How soon a new hash size is ready, against what the system needs to hand out that much memory.

For each size (MB) the script times, in turns:
  - `fallocate -l <size>M` of a file in /dev/shm (the file is removed again), and
  - the engine's `setoption name Hash value <size>` followed by `isready`, up to `readyok`,
    with Max CPUs 1 and with Max CPUs 8 (a machine with fewer processors is made to count 8),
    and then `ucinewgame` followed by `isready` in the same engine.
Each figure is the median of the repetitions; the ratio is the engine's time over fallocate's.
Turns alternate which comes first, so that neither always finds memory the other just gave back.
Run it on an otherwise idle machine with the memory free:

    tools/hash_ready_bench.py build/engine64 [--sizes 1024 4096] [--repeat 5]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def available_mb():
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) // 1024
    return 0


def time_fallocate(size_mb):
    path = "/dev/shm/zelvo-hash-ready-bench-%d" % os.getpid()
    start = time.monotonic()
    subprocess.run(["fallocate", "-l", "%dM" % size_mb, path], check=True)
    elapsed = time.monotonic() - start
    os.unlink(path)
    return elapsed


class Engine:
    def __init__(self, program, processes):
        # Max CPUs sets the number of processes; only a machine with fewer processors is made
        # to count as many (the engine's test hook), since the set-up itself uses the processors.
        environment = dict(os.environ)
        if len(os.sched_getaffinity(0)) < processes:
            environment["ZELVO_TEST_PROCESSORS"] = str(processes)
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        bufsize=1, env=environment)
        self.send("setoption name Max CPUs value %d" % processes)
        self.ready()

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def ready(self):
        self.send("isready")
        for line in self.process.stdout:
            if line.strip() == "readyok":
                return
        sys.exit("the engine ended before readyok")

    def timed(self, line):
        start = time.monotonic()
        self.send(line)
        self.ready()
        return time.monotonic() - start

    def quit(self):
        self.send("quit")
        self.process.wait(timeout=60)


def time_engine(program, processes, size_mb):
    engine = Engine(program, processes)
    hash_seconds = engine.timed("setoption name Hash value %d" % size_mb)
    new_game_seconds = engine.timed("ucinewgame")
    engine.quit()
    return hash_seconds, new_game_seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("engine")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1024, 4096])
    parser.add_argument("--processes", type=int, nargs="+", default=[1, 8])
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args()
    print("memory available: %d MB; load average: %s" % (available_mb(), os.getloadavg()))
    print("%6s %9s %10s %11s %6s %13s   %s" % ("MB", "processes", "fallocate", "Hash+ready", "ratio", "ucinewgame",
                                             "Hash+ready of each turn"))
    for size in options.sizes:
        if available_mb() < 2 * size:
            print("%6d skipped: less than twice the size is available" % size)
            continue
        for processes in options.processes:
            fallocate_runs, hash_runs, new_game_runs = [], [], []
            for turn in range(options.repeat):
                if turn % 2 == 0:
                    fallocate_runs.append(time_fallocate(size))
                hash_seconds, new_game_seconds = time_engine(options.engine, processes, size)
                hash_runs.append(hash_seconds)
                new_game_runs.append(new_game_seconds)
                if turn % 2 == 1:
                    fallocate_runs.append(time_fallocate(size))
            fallocate_seconds = statistics.median(fallocate_runs)
            hash_seconds = statistics.median(hash_runs)
            print("%6d %9d %9.3fs %10.3fs %6.2f %12.3fs   %s" % (size, processes, fallocate_seconds, hash_seconds,
                                                             hash_seconds / fallocate_seconds,
                                                             statistics.median(new_game_runs),
                                                             " ".join("%.2f" % s for s in hash_runs)), flush=True)


if __name__ == "__main__":
    main()
