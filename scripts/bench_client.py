#!/usr/bin/env python3
"""The client benchmark: lorvane-diag beside the system ping, irtt and a minimal UDP ping-pong.

usage: bench_client.py BUILD_DIR [--quick] [--rounds=N] [--count=N] [--realtime] [--raw=FILE]

Run it through scripts/bench-client.sh, which builds the release programs and installs irtt.
Everything runs on loopback (127.0.0.1) and every process is bounded in time. Within a round
each tool runs once per measurement, in an order that turns from round to round; the tables
give the median over the rounds of each figure, and ratios taken within each round first.
Servers (and the relay) run on CPU 0, clients on CPU 1; with --realtime every one of them
runs under the real-time FIFO policy (priority 10), so that other work on a shared machine
delays their wake-ups less. Markdown goes to standard output, progress to standard error.
"""
import json
import math
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

RATE = 10                   # packets per second, as lorvane-diag sends by default
PACING_RATES = (10, 50, 100)
WAIT_S = 1.0                # every tool's wait for late answers after its last packet
SERVER_CPU = "0"
CLIENT_CPU = "1"
# The impaired line (UDP): 5 ms +- 2 ms, 3 % lost, 3 % held back 150 ms (past the next
# packets at 10 per second). TCP: 5 ms +- 2 ms. The random start is the round's number, so
# every tool meets the same schedule within a round.
IMPAIRMENT = {"delay-ms": 5, "jitter-ms": 2, "loss-percent": 3, "reorder-percent": 3,
              "reorder-hold-ms": 150, "tcp-delay-ms": 5, "tcp-jitter-ms": 2}


PLACEMENT = {"realtime": []}  # ["chrt", "-f", "10"] with --realtime


def log(text):
    print(text, file=sys.stderr, flush=True)


# ----------------------------------------------------------------------------- figures

def median(xs):
    xs = sorted(xs)
    if not xs:
        return float("nan")
    m = len(xs) // 2
    return xs[m] if len(xs) % 2 else (xs[m - 1] + xs[m]) / 2


def percentile(xs, fraction):
    """Nearest rank, as lorvane-loadgen takes it."""
    xs = sorted(xs)
    if not xs:
        return float("nan")
    return xs[min(max(math.ceil(fraction * len(xs)), 1), len(xs)) - 1]


def jitter(rtts):
    """The estimator of src/metrics/stats.cc (RFC 3550, gain 1/16) over successive values."""
    j = 0.0
    for a, b in zip(rtts, rtts[1:]):
        j += (abs(b - a) - j) / 16
    return j


def out_of_order(numbers):
    """Answers that came after the answer of a higher number (lorvane-diag's rule)."""
    count, highest = 0, None
    for n in numbers:
        if highest is not None and n < highest:
            count += 1
        else:
            highest = n
    return count


def summary(rtts_ms):
    """min, median, mean, p99, max of a list of round trips in ms."""
    return {"min": min(rtts_ms), "median": median(rtts_ms), "mean": sum(rtts_ms) / len(rtts_ms),
            "p99": percentile(rtts_ms, 0.99), "max": max(rtts_ms)}


# ----------------------------------------------------------------------------- processes

class Processes:
    """Every server started, so that all of them stop however the benchmark ends."""

    def __init__(self):
        self.running = []

    def start(self, args, cpu, ready, limit_s=3600):
        """Starts a server, bounded by `timeout`, and waits for `ready` in its first lines."""
        out = tempfile.TemporaryFile(mode="w+")
        p = subprocess.Popen(["timeout", "-s", "INT", str(limit_s), "taskset", "-c", cpu] +
                             PLACEMENT["realtime"] + args,
                             stdout=out, stderr=subprocess.STDOUT, text=True)
        p.log = out
        self.running.append(p)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            out.seek(0)
            text = out.read()
            if ready in text:
                return p, text
            if p.poll() is not None:
                break
            time.sleep(0.02)
        self.stop(p)
        raise SystemExit(f"{args[0]} did not start: {text[:500]}")

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGINT)
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if p in self.running:
            self.running.remove(p)
        p.log.seek(0)
        return p.log.read()

    def stop_all(self):
        for p in list(self.running):
            self.stop(p)


def run_client(rusage, args, limit_s):
    """Runs a client on CPU 1; returns its output and its own CPU seconds and peak memory."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as usage:
        # lorvane-rusage comes last, so that the client's peak memory is its own alone.
        p = subprocess.Popen(["taskset", "-c", CLIENT_CPU] + PLACEMENT["realtime"] +
                             [rusage, usage.name] + args, stdout=out, stderr=subprocess.STDOUT)
        try:
            p.wait(timeout=limit_s)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise SystemExit(f"{args[0]} took longer than {limit_s} s")
        out.seek(0)
        text = out.read().decode("utf-8", errors="replace")
        fields = usage.read().split()
    if len(fields) != 4:
        raise SystemExit(f"{args[0]} could not be measured: {text[:500]}")
    return text, {"cpu_s": float(fields[0]) + float(fields[1]), "peak_mib": int(fields[2]) / 1024,
                  "status": int(fields[3])}


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_port_pair():
    while True:
        port = free_port()
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                u.bind(("127.0.0.1", port + 1))
            return port, port + 1
        except OSError:
            continue


# ----------------------------------------------------------------------------- tools

class Bench:
    def __init__(self, build, count):
        self.bin = os.path.join(build, "src")
        self.count = count
        self.procs = Processes()
        self.tmp = tempfile.mkdtemp(prefix="lorvane-bench-")
        self.rusage = self.path("bench", "lorvane-rusage")
        self.closed_tcp = free_port()  # nothing listens here: lorvane-diag's TCP stage ends at once

    def path(self, area, program):
        return os.path.join(self.bin, area, program)

    def start_servers(self):
        self.echo_tcp, self.echo_udp = free_port_pair()
        self.echo = self.procs.start(
            [self.path("echo", "lorvane-echo"), "--listen=127.0.0.1",
             f"--tcp-port={self.echo_tcp}", f"--udp-port={self.echo_udp}"],
            SERVER_CPU, "listening on")[0]
        self.irtt_port = free_port(socket.SOCK_DGRAM)
        self.irtt = self.procs.start(
            ["irtt", "server", "-b", f"127.0.0.1:{self.irtt_port}", "-i", "0"],
            SERVER_CPU, "starting IPv4 listener")[0]
        floor, text = self.procs.start(
            [self.path("bench", "lorvane-floor-echo"), "--batch=1", "--max-seconds=3600"],
            SERVER_CPU, "listening on")
        self.floor = floor
        self.floor_port = int(text.split("127.0.0.1:")[1].split(",")[0])

    def limit(self, count, rate):
        return count / rate + WAIT_S + 60

    # Each run_* returns (figures, usage). Figures hold "rtts" (ms, by sequence, None for
    # lost) where the tool shows them, or the tool's own summary otherwise.

    def run_ping(self, count, rate):
        text, usage = run_client(
            self.rusage, ["ping", "-n", "-c", str(count), "-i", str(1 / rate), "-W",
                          str(int(WAIT_S)), "127.0.0.1"], self.limit(count, rate))
        rtts = [None] * count
        for line in text.splitlines():
            if "icmp_seq=" in line and "time=" in line:
                seq = int(line.split("icmp_seq=")[1].split()[0])
                if 1 <= seq <= count:
                    rtts[seq - 1] = float(line.split("time=")[1].split()[0])
        return {"rtts": rtts, "order": [i for i, r in enumerate(rtts) if r is not None]}, usage

    def run_irtt(self, count, rate, port=None):
        out = os.path.join(self.tmp, "irtt.json")
        interval_ms = 1000 / rate
        _, usage = run_client(
            self.rusage, ["irtt", "client", "-Q", "-d", f"{count * interval_ms}ms", "-i", f"{interval_ms}ms",
             "-l", "64", f"--wait={int(WAIT_S * 1000)}ms", "-o", out,
             f"127.0.0.1:{port or self.irtt_port}"], self.limit(count, rate))
        with open(out) as f:
            doc = json.load(f)
        trips = doc.get("round_trips") or []
        rtts = [None] * len(trips)
        received = []
        for t in trips:
            if t.get("lost") == "false":
                rtts[t["seqno"]] = t["delay"]["rtt"] / 1e6
                received.append((t["timestamps"]["client"]["receive"]["monotonic"], t["seqno"]))
        stats = doc["stats"]
        return {"rtts": rtts, "order": [s for _, s in sorted(received)],
                "late": stats.get("late_packets", 0), "sent": stats.get("packets_sent", 0),
                "received": stats.get("packets_received", 0)}, usage

    def run_floor(self, count, rate, port=None):
        text, usage = run_client(
            self.rusage, [self.path("bench", "lorvane-floor-ping"), f"--port={port or self.floor_port}",
             f"--count={count}", f"--rate={rate}", f"--wait-ms={int(WAIT_S * 1000)}"],
            self.limit(count, rate))
        doc = json.loads(text)
        rtts = [r / 1e6 if r >= 0 else None for r in doc["rtt_ns"]]
        return {"rtts": rtts, "order": [s - 1 for s in doc["answer_order"]]}, usage

    def run_diag(self, count, rate, udp_port=None, tcp_port=None, tcp=False):
        """tcp=False: the TCP stage meets a closed port and ends at once (a UDP-only run)."""
        udp = udp_port or self.echo_udp
        tcp_to = (tcp_port or self.echo_tcp) if tcp else self.closed_tcp
        text, usage = run_client(
            self.rusage, [self.path("client", "lorvane-diag"), "--server=127.0.0.1", f"--tcp-port={tcp_to}",
             f"--udp-port={udp}", f"--count={count}", f"--rate={rate}", "--no-icmp", "--json"],
            self.limit(count, rate) * (2 if tcp else 1))
        doc = json.loads(text)
        return {"udp": doc["udp"], "tcp": doc["tcp"]}, usage

    # ------------------------------------------------------------------------- relay

    def start_relay(self, udp_port=None, tcp_port=None, impairment=None, random_start=1):
        truth = os.path.join(self.tmp, f"truth-{time.monotonic_ns()}.json")
        args = [self.path("bench", "lorvane-relay"), f"--truth={truth}", "--max-seconds=600",
                f"--random-start={random_start}"]
        if udp_port:
            args.append(f"--server-udp-port={udp_port}")
        if tcp_port:
            args.append(f"--server-tcp-port={tcp_port}")
        for k, v in (impairment or {}).items():
            args.append(f"--{k}={v}")
        p, text = self.procs.start(args, SERVER_CPU, "lorvane-relay: UDP", limit_s=700)
        line = text.split("lorvane-relay: UDP ")[1].splitlines()[0]
        ports = [int(part.split(":")[-1]) for part in line.split(", TCP ")]
        return p, truth, ports[0], ports[1]

    def stop_relay(self, p, truth):
        self.procs.stop(p)
        with open(truth) as f:
            return json.load(f)


# ----------------------------------------------------------------------------- measurements

def rtt_figures(result):
    """The five figures of a run, from per-packet round trips or from lorvane-diag's JSON."""
    if "rtts" in result:
        got = [r for r in result["rtts"] if r is not None]
        return summary(got) if got else None
    s = result
    return {"min": s["min_rtt_ms"], "median": s["median_rtt_ms"], "mean": s["avg_rtt_ms"],
            "p99": None, "max": s["max_rtt_ms"]}


def measured(result):
    """Loss, reordering, median, mean and jitter as the tool reports them (ms)."""
    if "rtts" in result:
        got = [r for r in result["rtts"] if r is not None]
        lost = len(result["rtts"]) - len(got)
        reordered = result.get("late", out_of_order(result["order"]))
        return {"lost": lost, "reordered": reordered, "median": median(got),
                "mean": sum(got) / len(got), "jitter": jitter(got)}
    s = result
    return {"lost": s["lost"], "reordered": s.get("out_of_order", 0), "median": s["median_rtt_ms"],
            "mean": s["avg_rtt_ms"], "jitter": s["jitter_ms"]}


def truth_figures(section):
    rt = section["summary"]["round_trips"]
    return {"lost": rt["lost"], "reordered": rt["out_of_order"], "median": rt["median_ns"] / 1e6,
            "mean": rt["mean_ns"] / 1e6, "jitter": rt["jitter_ns"] / 1e6,
            "applied_jitter": section["summary"]["applied_delays"]["jitter_ns"] / 1e6}


def send_intervals(section, rate):
    """Errors of the intervals between the kernel's arrival stamps at the relay, in ms."""
    arrived = [d["arrived"] for d in section["datagrams"]]
    nominal = 1e9 / rate
    errors = [abs((b - a) - nominal) / 1e6 for a, b in zip(arrived, arrived[1:])]
    return {"median": median(errors), "p99": percentile(errors, 0.99), "intervals": len(errors)}


PLAIN_TOOLS = ["ping", "floor", "irtt", "diag-udp", "diag-full"]
RELAY_TOOLS = ["floor", "irtt", "diag-full"]
PACING_TOOLS = ["irtt", "diag-udp"]


def rotate(items, r):
    k = r % len(items)
    return items[k:] + items[:k]


def plain_round(b, r):
    out = {}
    for tool in rotate(PLAIN_TOOLS, r):
        log(f"  round {r + 1}: {tool} on plain loopback")
        if tool == "ping":
            out[tool] = b.run_ping(b.count, RATE)
        elif tool == "floor":
            out[tool] = b.run_floor(b.count, RATE)
        elif tool == "irtt":
            out[tool] = b.run_irtt(b.count, RATE)
        elif tool == "diag-udp":
            out[tool] = b.run_diag(b.count, RATE)
        else:
            out[tool] = b.run_diag(b.count, RATE, tcp=True)
    return out


def relay_round(b, r):
    out = {}
    for tool in rotate(RELAY_TOOLS, r):
        log(f"  round {r + 1}: {tool} through the impairing relay")
        if tool == "floor":
            p, truth, udp, _ = b.start_relay(b.floor_port, None, IMPAIRMENT, r + 1)
            result, _ = b.run_floor(b.count, RATE, port=udp)
        elif tool == "irtt":
            p, truth, udp, _ = b.start_relay(b.irtt_port, None, IMPAIRMENT, r + 1)
            result, _ = b.run_irtt(b.count, RATE, port=udp)
        else:
            p, truth, udp, tcp = b.start_relay(b.echo_udp, b.echo_tcp, IMPAIRMENT, r + 1)
            result, _ = b.run_diag(b.count, RATE, udp_port=udp, tcp_port=tcp, tcp=True)
        out[tool] = (result, b.stop_relay(p, truth))
    return out


def pacing_round(b, r):
    out = {}
    for rate in PACING_RATES:
        for tool in rotate(PACING_TOOLS, r):
            log(f"  round {r + 1}: {tool} sending {rate} per second past the relay")
            if tool == "irtt":
                p, truth, udp, _ = b.start_relay(b.irtt_port)
                b.run_irtt(b.count, rate, port=udp)
            else:
                p, truth, udp, _ = b.start_relay(b.echo_udp)
                b.run_diag(b.count, rate, udp_port=udp)
            out[(tool, rate)] = send_intervals(b.stop_relay(p, truth)["udp"], rate)
    return out


# ----------------------------------------------------------------------------- tables

NAMES = {
    "ping": "system ping (kernel echo)",
    "floor": "minimal blocking UDP ping-pong (floor)",
    "irtt": "irtt",
    "diag-udp": "lorvane-diag UDP",
    "diag-tcp": "lorvane-diag TCP",
    "diag-full": "lorvane-diag, whole run (TCP + UDP)",
}


def fmt(x, digits=3):
    if x is None or (isinstance(x, float) and math.isnan(x)):
        return "–"
    return f"{x:.{digits}f}"


def plain_tables(rounds, count):
    per_tool = {}  # tool -> list of figures per round
    for rnd in rounds:
        floor_median = rtt_figures(rnd["floor"][0])["median"]
        rows = {"ping": rtt_figures(rnd["ping"][0]), "floor": rtt_figures(rnd["floor"][0]),
                "irtt": rtt_figures(rnd["irtt"][0]),
                "diag-udp": rtt_figures(rnd["diag-udp"][0]["udp"]),
                "diag-tcp": rtt_figures(rnd["diag-full"][0]["tcp"])}
        for tool, fig in rows.items():
            fig = dict(fig)
            fig["ratio"] = fig["median"] / floor_median
            per_tool.setdefault(tool, []).append(fig)
    print(f"### Round trips on plain loopback ({count} packets at {RATE} per second, ms)")
    print()
    print("| tool | min | median | mean | p99 | max | median ÷ floor's |")
    print("|---|---|---|---|---|---|---|")
    for tool, figs in per_tool.items():
        cell = {k: median([f[k] for f in figs if f[k] is not None]) if any(
            f[k] is not None for f in figs) else None for k in figs[0]}
        print(f"| {NAMES[tool]} | {fmt(cell['min'])} | {fmt(cell['median'])} | "
              f"{fmt(cell['mean'])} | {fmt(cell['p99'])} | {fmt(cell['max'])} | "
              f"{fmt(cell['ratio'], 2)} |")
    print()

    print(f"### Cost of one complete run ({count} packets at {RATE} per second)")
    print()
    print("| tool | packets | CPU time (user + system) | peak memory | CPU ÷ irtt's | memory ÷ irtt's |")
    print("|---|---|---|---|---|---|")
    packets = {"ping": count, "floor": count, "irtt": count, "diag-udp": count,
               "diag-full": 2 * count}
    for tool in ["ping", "floor", "irtt", "diag-udp", "diag-full"]:
        cpu = median([rnd[tool][1]["cpu_s"] for rnd in rounds])
        mem = median([rnd[tool][1]["peak_mib"] for rnd in rounds])
        cpu_ratio = median([rnd[tool][1]["cpu_s"] / max(rnd["irtt"][1]["cpu_s"], 1e-9)
                            for rnd in rounds])
        mem_ratio = median([rnd[tool][1]["peak_mib"] / rnd["irtt"][1]["peak_mib"] for rnd in rounds])
        name = NAMES[tool] if tool != "diag-udp" else "lorvane-diag, UDP only (TCP refused)"
        print(f"| {name} | {packets[tool]} | {cpu:.3f} s | {mem:.1f} MiB | {cpu_ratio:.2f} | "
              f"{mem_ratio:.2f} |")
    print()


def relay_tables(rounds, count):
    print(f"### Errors against the relay's ground truth ({count} packets at {RATE} per second; "
          f"UDP {IMPAIRMENT['delay-ms']} ± {IMPAIRMENT['jitter-ms']} ms, "
          f"{IMPAIRMENT['loss-percent']} % lost, {IMPAIRMENT['reorder-percent']} % held back "
          f"{IMPAIRMENT['reorder-hold-ms']} ms; TCP {IMPAIRMENT['tcp-delay-ms']} ± "
          f"{IMPAIRMENT['tcp-jitter-ms']} ms)")
    print()
    print("Lost and reordered: the tool's count − the truth's, round by round. Median, mean: the "
          "tool's − the truth's (ms), median over the rounds. Jitter: the tool's against the "
          "same estimator over the true round trips, median over the rounds.")
    print()
    print("| tool | lost (truth) | lost error | reordered (truth) | reordered error | median error | mean error | jitter (truth) | jitter error |")
    print("|---|---|---|---|---|---|---|---|---|")
    rows = [("floor", "udp"), ("irtt", "udp"), ("diag-udp", "udp"), ("diag-tcp", "tcp")]
    for tool, proto in rows:
        lost_t, lost_e, ro_t, ro_e, med_e, mean_e, jit_t, jit_e = ([] for _ in range(8))
        for rnd in rounds:
            key = "diag-full" if tool.startswith("diag") else tool
            result, truth = rnd[key]
            if tool.startswith("diag"):
                result = result[proto]
            m, t = measured(result), truth_figures(truth[proto])
            lost_t.append(t["lost"])
            lost_e.append(m["lost"] - t["lost"])
            ro_t.append(t["reordered"])
            ro_e.append(m["reordered"] - t["reordered"])
            med_e.append(m["median"] - t["median"])
            mean_e.append(m["mean"] - t["mean"])
            jit_t.append(t["jitter"])
            jit_e.append(100 * (m["jitter"] - t["jitter"]) / t["jitter"] if t["jitter"] else 0)
        signed = lambda xs: ", ".join(f"{x:+d}" for x in xs)
        plain = lambda xs: ", ".join(str(x) for x in xs)
        name = NAMES[tool]
        if proto == "tcp":
            print(f"| {name} | – | – | – | – | {median(med_e):+.3f} | {median(mean_e):+.3f} | "
                  f"{median(jit_t):.3f} | {median(jit_e):+.1f} % |")
        else:
            print(f"| {name} | {plain(lost_t)} | {signed(lost_e)} | {plain(ro_t)} | "
                  f"{signed(ro_e)} | {median(med_e):+.3f} | {median(mean_e):+.3f} | "
                  f"{median(jit_t):.3f} | {median(jit_e):+.1f} % |")
    print()


def pacing_table(rounds, count):
    print(f"### Send-interval error as the relay's kernel stamps see it ({count} packets; ms, "
          "median / p99 of |interval − 1/rate|, median over the rounds)")
    print()
    print("| tool | " + " | ".join(f"{r} per second" for r in PACING_RATES) + " |")
    print("|---|" + "---|" * len(PACING_RATES))
    for tool in PACING_TOOLS:
        cells = []
        for rate in PACING_RATES:
            med = median([rnd[(tool, rate)]["median"] for rnd in rounds])
            p99 = median([rnd[(tool, rate)]["p99"] for rnd in rounds])
            cells.append(f"{med:.3f} / {p99:.3f}")
        name = "lorvane-diag UDP" if tool == "diag-udp" else NAMES[tool]
        print(f"| {name} | " + " | ".join(cells) + " |")
    print("| lorvane-diag ÷ irtt (median / p99) | " + " | ".join(
        f"{median([rnd[('diag-udp', r)]['median'] / rnd[('irtt', r)]['median'] for rnd in rounds]):.2f}"
        f" / {median([rnd[('diag-udp', r)]['p99'] / rnd[('irtt', r)]['p99'] for rnd in rounds]):.2f}"
        for r in PACING_RATES) + " |")
    print()
    seen = lambda tool, r: sorted(rnd[(tool, r)]["intervals"] + 1 for rnd in rounds)
    print("Packets that reached the relay, of " + str(count) + " per run (lowest–highest over the "
          "rounds): " + "; ".join(
              f"{r} per second: irtt {seen('irtt', r)[0]}–{seen('irtt', r)[-1]}, lorvane-diag "
              f"{seen('diag-udp', r)[0]}–{seen('diag-udp', r)[-1]}" for r in PACING_RATES) + ".")
    print()


# ----------------------------------------------------------------------------- main

def machine():
    with open("/proc/cpuinfo") as f:
        model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "?")
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return f"{os.cpu_count()} cores, {model}, load average {load}"


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    build = argv[1]
    rounds, count, raw = 3, 100, None
    for arg in argv[2:]:
        if arg == "--quick":
            rounds = 1
        elif arg.startswith("--rounds="):
            rounds = max(1, min(10, int(arg.split("=", 1)[1])))
        elif arg.startswith("--count="):
            count = max(10, min(1000, int(arg.split("=", 1)[1])))
        elif arg == "--realtime":
            PLACEMENT["realtime"] = ["chrt", "-f", "10"]
        elif arg.startswith("--raw="):
            raw = arg.split("=", 1)[1]
        else:
            raise SystemExit(__doc__)

    b = Bench(build, count)
    started = time.monotonic()
    print(f"Machine: {machine()} at the start; "
          f"{'real-time' if PLACEMENT['realtime'] else 'normal'} scheduling.")
    print()
    plain, relay, pacing = [], [], []
    try:
        b.start_servers()
        for r in range(rounds):
            plain.append(plain_round(b, r))
            relay.append(relay_round(b, r))
            pacing.append(pacing_round(b, r))
    finally:
        b.procs.stop_all()
    plain_tables(plain, count)
    relay_tables(relay, count)
    pacing_table(pacing, count)
    print(f"{rounds} round(s), {time.monotonic() - started:.0f} s; machine at the end: "
          f"{machine()}.")
    if raw:
        with open(raw, "w") as f:
            json.dump({"plain": plain, "relay": relay,
                       "pacing": [{f"{k[0]}@{k[1]}": v for k, v in p.items()} for p in pacing]},
                      f, indent=1, default=str)


if __name__ == "__main__":
    main(sys.argv)
