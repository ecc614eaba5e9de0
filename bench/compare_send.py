#!/usr/bin/python3
"""Kurendo's send path side by side with Python's smtplib and curl, on loopback.

Every case runs in rounds; in each round every sender sends the same message
to the same sink, one after the other, and the ratios are taken round by
round (so that a machine whose speed drifts still gives fair ratios); the
medians are printed. The sink's count is checked after every run: a run
whose messages did not all arrive fails the comparison.

The senders:
- send_bulk: the library driven exactly as the send command drives it (one
  connection per recipient, the full dialogue with AUTH LOGIN);
- smtplib_bulk.py: a competent smtplib script (the message built once, the
  local host name looked up once, one connection per recipient);
- curl (a bench-only tool, skipped when it is not installed): one process
  per recipient, `curl --mail-rcpt` with the message file built once;
- dialogue_floor (small messages only): Kurendo's own dialogue replayed
  byte for byte by a plain blocking client without the library. It is no
  competitor but the floor: what the round trips and sockets of this
  dialogue cost here. How far ahead of smtplib the floor is bounds how far
  ahead any sender of this dialogue can be. Run a second time with its
  connects made on a second thread (as the library connects under a time
  limit), it is the floor of that design.

The sink (smtp_sink) announces PIPELINING, as most submission servers do;
the round-trip and system-call cases also use one that does not. The cases:
200 recipients with a 1 KB body; 20 recipients with a 1 MiB attachment; one
recipient with a 100 MiB attachment (and the peak resident memory of
send_bulk); the cost per message at 100, 1,000 and 10,000 recipients; the
round trips per message through a delaying proxy (bench/delay_proxy.py,
10 and 20 ms each way: the slope of the time over the delay, so that what
the proxy costs by itself drops out); what TLS session
resumption saves per message (the sink with STARTTLS and a self-signed
certificate made with the openssl command); and, with strace when it is
installed, the system calls per small message. It exits with 1 when a goal
is not met.

Use: bench/compare_send.py [--build build/perf-release] [--rounds 5] [--only NAME]
The test files are made in a temporary folder and removed afterwards. Print
`uptime` before and after: the machine's load moves single figures a lot.
"""

import argparse
import json
import os
import re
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
SENDER = "sender@example.com"
USER, PASSWORD = "user", "password"

PEAK_RSS_LIMIT_KIB = 8 * 1024
DELAYS_MS = (10, 20)  # each way; the slope between them
SYSCALL_LIMIT = 30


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


def make_eml(path, body, attachment):
    """The message file curl uploads: built once, as a script using curl would."""
    from email import encoders, policy
    from email.mime.base import MIMEBase
    from email.mime.multipart import MIMEMultipart
    from email.mime.text import MIMEText
    with open(body, encoding="utf-8", newline="") as text:
        body_text = text.read()
    message = MIMEMultipart() if attachment else MIMEText(body_text, "plain", "us-ascii")
    message["From"] = "Sender <%s>" % SENDER
    message["To"] = "undisclosed-recipients:;"
    message["Subject"] = "Benchmark"
    if attachment:
        message.attach(MIMEText(body_text, "plain", "us-ascii"))
        part = MIMEBase("application", "octet-stream", name=os.path.basename(attachment))
        with open(attachment, "rb") as data:
            part.set_payload(data.read())
        encoders.encode_base64(part)
        part.add_header("Content-Disposition", "attachment", filename=os.path.basename(attachment))
        message.attach(part)
    with open(path, "wb") as out:
        out.write(message.as_bytes(policy=policy.SMTP))


def started_port(command, env=None):
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, env=env)
    first = process.stdout.readline().split()
    if len(first) != 2 or first[0] != "port":
        raise SystemExit("%s did not start" % command[0])
    return process, int(first[1])


class Sink:
    def __init__(self, program, *options):
        self.process, self.port = started_port([program] + list(options) + ["0"])

    def count(self):
        with socket.create_connection(("127.0.0.1", self.port)) as connection:
            reader = connection.makefile("rb")
            reader.readline()
            connection.sendall(b"XSTAT\r\n")
            fields = reader.readline().split()
            connection.sendall(b"QUIT\r\n")
            return int(fields[2])

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Senders:
    """Runs each sender against a port and checks the sink's count."""

    def __init__(self, build, folder, body):
        self.send_bulk = os.path.join(build, "bench", "send_bulk")
        self.dialogue_floor = os.path.join(build, "bench", "dialogue_floor")
        self.smtplib_bulk = os.path.join(HERE, "smtplib_bulk.py")
        self.curl = shutil.which("curl")
        self.folder, self.body = folder, body
        self.emls = {}

    def checked(self, sink, expected, run):
        before = sink.count()
        seconds, report = run()
        arrived = sink.count() - before
        if arrived != expected:
            raise SystemExit("the sink counted %d messages, not %d" % (arrived, expected))
        return seconds, report

    def kurendo(self, sink, port, count, attachment="", env=None, extra=()):
        command = [self.send_bulk, "--port", str(port), "--count", str(count), "--body-file", self.body]
        command += ["--attachment", attachment] if attachment else []
        command += list(extra)

        def run():
            output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
            report = json.loads(output.strip().splitlines()[-1])
            return report["seconds"], report
        return self.checked(sink, count, run)

    def floor(self, sink, port, count, connect_thread=False):
        command = [self.dialogue_floor, "--port", str(port), "--count", str(count), "--body-file", self.body]
        command += ["--connect-thread", "1"] if connect_thread else []

        def run():
            output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
            report = json.loads(output.strip().splitlines()[-1])
            return report["seconds"], report
        return self.checked(sink, count, run)

    def smtplib(self, sink, port, count, attachment=""):
        command = [PYTHON, self.smtplib_bulk, "--port", str(port), "--count", str(count), "--body-file", self.body]
        command += ["--attachment", attachment] if attachment else []

        def run():
            output = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout
            report = json.loads(output.strip().splitlines()[-1])
            return report["seconds"], report
        return self.checked(sink, count, run)

    def eml(self, attachment):
        if attachment not in self.emls:
            path = os.path.join(self.folder, "message-%d.eml" % len(self.emls))
            make_eml(path, self.body, attachment)
            self.emls[attachment] = path
        return self.emls[attachment]

    def curl_run(self, sink, port, count, attachment=""):
        eml = self.eml(attachment)

        def run():
            started = time.perf_counter()
            for index in range(count):
                subprocess.run([self.curl, "--silent", "--show-error", "--url", "smtp://127.0.0.1:%d" % port,
                                "--mail-from", SENDER, "--mail-rcpt", "recipient%d@example.com" % index,
                                "--user", "%s:%s" % (USER, PASSWORD), "--upload-file", eml], check=True)
            return time.perf_counter() - started, {}
        return self.checked(sink, count, run)


def load():
    return "load %.2f" % os.getloadavg()[0]


class Report:
    def __init__(self):
        self.failed = False

    def line(self, text, met=None):
        if met is False:
            self.failed = True
        print(text + ("" if met is None else ("   goal met" if met else "   GOAL NOT MET")), flush=True)


def case_throughput(report, senders, sink, rounds, name, count, attachment, goals):
    """Messages per second of every sender, and the ratios to Kurendo."""
    times = {"Kurendo": [], "smtplib": [], "curl": [], "floor": [], "floor, connect thread": []}
    peak = 0
    for _ in range(rounds):
        seconds, result = senders.kurendo(sink, sink.port, count, attachment)
        times["Kurendo"].append(seconds)
        peak = max(peak, result["peak_rss_kib"])
        times["smtplib"].append(senders.smtplib(sink, sink.port, count, attachment)[0])
        if senders.curl:
            times["curl"].append(senders.curl_run(sink, sink.port, count, attachment)[0])
        if not attachment:
            times["floor"].append(senders.floor(sink, sink.port, count)[0])
            times["floor, connect thread"].append(senders.floor(sink, sink.port, count, connect_thread=True)[0])
    ours = times["Kurendo"]
    report.line("%s (%s): Kurendo %.3f s, %.1f msg/s; peak RSS %.1f MiB" % (
        name, load(), statistics.median(ours), count / statistics.median(ours), peak / 1024))
    for other in ("smtplib", "curl"):
        if not times[other]:
            continue
        ratio = statistics.median(t / o for t, o in zip(times[other], ours))
        goal = goals.get(other)
        report.line("    %-8s %.3f s, %.1f msg/s: Kurendo %.2fx as fast%s" % (
            other, statistics.median(times[other]), count / statistics.median(times[other]), ratio,
            "" if goal is None else " (goal %.2fx)" % goal), None if goal is None else ratio >= goal)
    report_floor(report, "floor", times["floor"], ours, times["smtplib"])
    report_floor(report, "floor, connects on a thread", times["floor, connect thread"], ours, times["smtplib"])
    return peak


def report_floor(report, name, floor, ours, smtplib):
    """The same dialogue replayed without the library: how close Kurendo
    comes to it, and how far ahead of smtplib any sender of it could be."""
    if not floor:
        return
    report.line("    %s: %.3f s: Kurendo takes %.2fx its time; it is %.2fx as fast as smtplib" % (
        name, statistics.median(floor), statistics.median(k / f for k, f in zip(ours, floor)),
        statistics.median(s / f for s, f in zip(smtplib, floor))))


def case_flat_cost(report, senders, sink, rounds):
    counts = [100, 1000, 10000]
    per_message = {count: [] for count in counts}
    reference = []
    floor = []
    floor_small = []
    floor_thread = []
    for _ in range(rounds):
        for count in counts:
            per_message[count].append(senders.kurendo(sink, sink.port, count)[0] / count * 1000)
        reference.append(senders.smtplib(sink, sink.port, counts[-1])[0] / counts[-1] * 1000)
        floor.append(senders.floor(sink, sink.port, counts[-1])[0] / counts[-1] * 1000)
        floor_thread.append(senders.floor(sink, sink.port, counts[-1], connect_thread=True)[0] / counts[-1] * 1000)
        floor_small.append(senders.floor(sink, sink.port, counts[0])[0] / counts[0] * 1000)
    cost = {count: statistics.median(per_message[count]) for count in counts}
    report.line("cost per message, 1 KB body (%s): %s" % (
        load(), ", ".join("%d recipients %.3f ms" % (count, cost[count]) for count in counts)))
    growth = statistics.median(big / small for big, small in zip(per_message[10000], per_message[100]))
    report.line("    10,000 against 100: %.2fx (goal <= 1.2x)" % growth, growth <= 1.2)
    ratio = statistics.median(r / k for r, k in zip(reference, per_message[10000]))
    report.line("    smtplib at 10,000: %.3f ms: Kurendo %.2fx as fast (goal 2x)" % (statistics.median(reference), ratio),
                ratio >= 2.0)
    def seconds(per_message_ms):
        return [ms * counts[-1] / 1000 for ms in per_message_ms]
    report_floor(report, "floor", seconds(floor), seconds(per_message[10000]), seconds(reference))
    report_floor(report, "floor, connects on a thread", seconds(floor_thread), seconds(per_message[10000]),
                 seconds(reference))
    report.line("    the floor's own cost per message: %.3f ms at 100, %.3f ms at 10,000 (%.2fx)" % (
        statistics.median(floor_small), statistics.median(floor),
        statistics.median(big / small for big, small in zip(floor, floor_small))))


def case_round_trips(report, senders, sink_program, proxy, rounds):
    """Round trips per message: the slope of the time over the added delay."""
    count = 10
    plain = Sink(sink_program)
    pipelining = Sink(sink_program, "--pipelining")
    try:
        runs = [("Kurendo, PIPELINING announced", pipelining, lambda s, p: senders.kurendo(s, p, count)),
                ("Kurendo, no PIPELINING", plain, lambda s, p: senders.kurendo(s, p, count)),
                ("smtplib", pipelining, lambda s, p: senders.smtplib(s, p, count))]
        if senders.curl:
            runs.append(("curl", pipelining, lambda s, p: senders.curl_run(s, p, count)))
        slopes = {name: [] for name, _, _ in runs}
        for _ in range(rounds):
            for name, sink, run in runs:
                seconds = {}
                for delay in DELAYS_MS:
                    process, port = started_port([PYTHON, proxy, str(sink.port), str(delay)])
                    try:
                        seconds[delay] = run(sink, port)[0]
                    finally:
                        process.terminate()
                        process.wait()
                low, high = DELAYS_MS
                slopes[name].append((seconds[high] - seconds[low]) / count / (2 * (high - low) / 1000))
        report.line("round trips per message, %d and %d ms each way (%s):" % (DELAYS_MS + (load(),)))
        for name, _, _ in runs:
            trips = statistics.median(slopes[name])
            goal = 8.2 if "announced" in name else 11.2 if "Kurendo" in name else None
            report.line("    %-30s %.1f" % (name, trips), None if goal is None else trips <= goal)
    finally:
        plain.stop()
        pipelining.stop()


def case_tls(report, senders, sink_program, folder, rounds):
    """What resuming the TLS session saves per message."""
    certificate, key = os.path.join(folder, "sink.pem"), os.path.join(folder, "sink.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, SSL_CERT_FILE=certificate, SSL_CERT_DIR=folder)
    sink = Sink(sink_program, "--pipelining", "--tls", certificate, key)
    count = 100
    try:
        resumed, full = [], []
        for _ in range(rounds):
            resumed.append(senders.kurendo(sink, sink.port, count, env=env)[0])
            full.append(senders.kurendo(sink, sink.port, count, env=env, extra=["--full-tls-handshakes", "1"])[0])
        saved = statistics.median((f - r) / count * 1000 for f, r in zip(full, resumed))
        ratio = statistics.median(f / r for f, r in zip(full, resumed))
        report.line("TLS 1.3 with STARTTLS, %d recipients (%s): resumed %.3f ms per message, full handshakes %.3f ms;"
                    " resumption saves %.3f ms per message (%.2fx as fast)" % (
                        count, load(), statistics.median(resumed) / count * 1000,
                        statistics.median(full) / count * 1000, saved, ratio))
    finally:
        sink.stop()


def syscalls(command, env=None):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        subprocess.run(["strace", "-f", "-c", "-o", out.name] + command, check=True, stdout=subprocess.DEVNULL,
                       env=env)
        total = re.search(r"^\S+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?total$", out.read(), re.M)
        return int(total.group(1))


def case_syscalls(report, senders, sink_program):
    plain = Sink(sink_program)
    pipelining = Sink(sink_program, "--pipelining")
    try:
        report.line("system calls per small message (strace -f -c; the difference of 200 and 20 recipients):")
        for name, sink, command in [
                ("Kurendo, PIPELINING announced", pipelining, [senders.send_bulk, "--port", str(pipelining.port)]),
                ("Kurendo, no PIPELINING", plain, [senders.send_bulk, "--port", str(plain.port)]),
                ("smtplib", pipelining, [PYTHON, senders.smtplib_bulk, "--port", str(pipelining.port)])]:
            calls = [syscalls(command + ["--count", str(count), "--body-file", senders.body]) for count in (20, 200)]
            per_message = (calls[1] - calls[0]) / 180
            goal = SYSCALL_LIMIT if name.startswith("Kurendo, PIP") else None
            report.line("    %-30s %.1f" % (name, per_message), None if goal is None else per_message <= goal)
    finally:
        plain.stop()
        pipelining.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "perf-release"),
                        help="a release build folder configured with -DKURENDO_BENCH=ON")
    parser.add_argument("--rounds", type=int, default=5, help="runs of each sender per case")
    parser.add_argument("--only", default="", help="run only the cases whose names hold this word: "
                        "small, mib, large, flat, trips, tls, syscalls")
    args = parser.parse_args()

    sink_program = os.path.join(args.build, "bench", "smtp_sink")
    for program in (os.path.join(args.build, "bench", "send_bulk"), sink_program):
        if not os.access(program, os.X_OK):
            raise SystemExit("%s is missing: build the benchmarks first (see the README)" % program)

    def wanted(name):
        return not args.only or args.only in name

    folder = tempfile.mkdtemp(prefix="kurendo-send-bench-")
    report = Report()
    sink = Sink(sink_program, "--pipelining")
    try:
        body = os.path.join(folder, "body.txt")
        make_body(body)
        senders = Senders(args.build, folder, body)
        print("%s, %d cores, %s; medians of %d rounds%s" % (
            time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), os.cpu_count(), load(), args.rounds,
            "" if senders.curl else "; curl is not installed: its figures are left out"), flush=True)
        if wanted("small"):
            case_throughput(report, senders, sink, args.rounds, "200 recipients, 1 KB body", 200, "",
                            {"smtplib": 2.0})
        if wanted("mib"):
            attachment = os.path.join(folder, "one-mib.bin")
            make_attachment(attachment, 1 << 20)
            case_throughput(report, senders, sink, args.rounds, "20 recipients, 1 MiB attachment", 20, attachment,
                            {"smtplib": 2.0, "curl": 1.0})
        if wanted("large"):
            attachment = os.path.join(folder, "hundred-mib.bin")
            make_attachment(attachment, 100 << 20)
            peak = case_throughput(report, senders, sink, args.rounds, "1 recipient, 100 MiB attachment", 1,
                                   attachment, {"curl": 1 / 1.5})
            report.line("    peak RSS of send_bulk %.1f MiB (limit %d MiB)" % (peak / 1024, PEAK_RSS_LIMIT_KIB // 1024),
                        peak <= PEAK_RSS_LIMIT_KIB)
            os.remove(attachment)
        if wanted("flat"):
            case_flat_cost(report, senders, sink, max(1, args.rounds // 2))
        if wanted("trips"):
            case_round_trips(report, senders, sink_program, os.path.join(HERE, "delay_proxy.py"),
                             max(1, args.rounds // 2))
        if wanted("tls") and shutil.which("openssl"):
            case_tls(report, senders, sink_program, folder, args.rounds)
        if wanted("syscalls") and shutil.which("strace"):
            case_syscalls(report, senders, sink_program)
        print("done (%s)" % load())
    finally:
        sink.stop()
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main()
