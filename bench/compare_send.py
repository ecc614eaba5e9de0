#!/usr/bin/python3
"""Kurendo's send path side by side with Python's smtplib, on loopback.

Starts the SMTP sink, then runs each case in rounds, Kurendo's bulk send
(send_bulk) and the smtplib script (smtplib_bulk.py) alternately against the
same sink with the same message, and prints messages per second of both and
their ratio. The sink's count is checked after every run: a run whose
messages did not all arrive fails the comparison. Also compares the base64
attachment encoding alone with the system's `base64 -w 76` on the same file,
and reports the peak resident memory of the bulk send process.

Use: bench/compare_send.py [--build build/perf-release] [--rounds 5]
The test files (a 1 KB body, 1 MiB and 100 MiB attachments of random bytes)
are made in a temporary folder and removed afterwards.
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"

# (name, recipients, attachment size in bytes or 0, the ratio to reach)
CASES = [
    ("200 recipients, 1 KB body", 200, 0, 2.0),
    ("20 recipients, 1 MiB attachment", 20, 1024 * 1024, 1.5),
    ("1 recipient, 100 MiB attachment", 1, 100 * 1024 * 1024, 1.0),
]
PEAK_RSS_LIMIT_KIB = 8 * 1024
BASE64_SHARE = 0.5


def make_body(path, size=1024):
    words = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor".split()
    lines, total, index = [], 0, 0
    while total < size:
        line = " ".join(words[(index + k) % len(words)] for k in range(10))
        lines.append(line)
        total += len(line) + 2
        index += 3
    with open(path, "w", newline="") as body:
        body.write("\r\n".join(lines))


def make_attachment(path, size):
    with open(path, "wb") as attachment:
        left = size
        while left > 0:
            piece = min(left, 1 << 20)
            attachment.write(os.urandom(piece))
            left -= piece


class Sink:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "0"], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            raise SystemExit("the sink did not start")
        self.port = int(first[1])

    def count(self):
        with socket.create_connection(("127.0.0.1", self.port)) as connection:
            reader = connection.makefile("rb")
            reader.readline()
            connection.sendall(b"XSTAT\r\n")
            fields = reader.readline().split()
            connection.sendall(b"QUIT\r\n")
            return int(fields[2]), int(fields[4])

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(command, sink, expected):
    """Runs one sender and answers its JSON report."""
    before, _ = sink.count()
    output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
    after, _ = sink.count()
    if after - before != expected:
        raise SystemExit("%s: the sink counted %d messages, not %d" % (command[0], after - before, expected))
    return json.loads(output.strip().splitlines()[-1])


def encode_seconds(send_bulk, path):
    output = subprocess.run([send_bulk, "--encode-only", path], check=True, capture_output=True, text=True).stdout
    return json.loads(output.strip().splitlines()[-1])["seconds"]


def base64_seconds(path):
    with open(os.devnull, "wb") as null:
        started = time.perf_counter()
        subprocess.run(["base64", "-w", "76", path], check=True, stdout=null)
        return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "perf-release"),
                        help="a release build folder configured with -DKURENDO_BENCH=ON")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each sender per case")
    parser.add_argument("--only", type=int, default=0, help="run only this case (1 to %d)" % len(CASES))
    args = parser.parse_args()

    send_bulk = os.path.join(args.build, "bench", "send_bulk")
    sink_program = os.path.join(args.build, "bench", "smtp_sink")
    smtplib_bulk = os.path.join(HERE, "smtplib_bulk.py")
    for program in (send_bulk, sink_program):
        if not os.access(program, os.X_OK):
            raise SystemExit("%s is missing: build the benchmarks first (see the README)" % program)

    folder = tempfile.mkdtemp(prefix="kurendo-send-bench-")
    sink = Sink(sink_program)
    failed = False
    try:
        body = os.path.join(folder, "body.txt")
        make_body(body)
        print("%-34s %12s %12s %8s %8s" % ("case (median of %d)" % args.rounds, "Kurendo/s", "smtplib/s",
                                          "ratio", "goal"))
        largest = None
        for number, (name, recipients, size, goal) in enumerate(CASES, 1):
            if args.only and number != args.only:
                continue
            attachment = ""
            if size:
                attachment = os.path.join(folder, "attachment-%d.bin" % size)
                make_attachment(attachment, size)
                largest = attachment
            common = ["--port", str(sink.port), "--count", str(recipients), "--body-file", body]
            if attachment:
                common += ["--attachment", attachment]
            ours, theirs, ratios, peak = [], [], [], 0
            for _ in range(args.rounds):
                report = run([send_bulk] + common, sink, recipients)
                reference = run([PYTHON, smtplib_bulk] + common, sink, recipients)
                ours.append(report["per_second"])
                theirs.append(reference["per_second"])
                ratios.append(report["per_second"] / reference["per_second"])
                # The program's own high-water mark: the resource usage of a
                # child would count this script's memory before the program started.
                peak = max(peak, report["peak_rss_kib"])
            ratio = statistics.median(ratios)
            met = ratio >= goal if goal > 1.0 else ratio > goal
            failed |= not met
            print("%-34s %12.2f %12.2f %7.2fx %7.1fx%s" % (name, statistics.median(ours), statistics.median(theirs),
                                                           ratio, goal, "" if met else "  NOT MET"))
            if size == CASES[-1][2]:
                met = peak <= PEAK_RSS_LIMIT_KIB
                failed |= not met
                print("%-34s %12.1f MiB (limit %d MiB)%s" % ("  peak RSS of send_bulk", peak / 1024,
                                                             PEAK_RSS_LIMIT_KIB // 1024, "" if met else "  NOT MET"))
        if largest:
            ours = statistics.median(encode_seconds(send_bulk, largest) for _ in range(args.rounds))
            theirs = statistics.median(base64_seconds(largest) for _ in range(args.rounds))
            share = theirs / ours
            failed |= share < BASE64_SHARE
            megabytes = os.path.getsize(largest) / 1e6
            print("%-34s %9.0f MB/s %9.0f MB/s %7.0f%% %7.0f%%%s" % (
                "base64 encoding vs base64 -w 76", megabytes / ours, megabytes / theirs, share * 100,
                BASE64_SHARE * 100, "" if share >= BASE64_SHARE else "  NOT MET"))
    finally:
        sink.stop()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
