#!/usr/bin/env python3
"""End-to-end runs on loopback: the real lorvane-echo and the real client, every stage.

usage: e2e.py ECHO_BINARY CLIENT_COMMAND...

The client must be built with the default host names (the test presets are).

Starts lorvane-echo on 127.0.0.1 with free ports, runs the client (given as a command, so a
Windows build can be run through scripts/wine-run.sh) in JSON and console mode, checks what a
user would see, and stops the server. Prints 'N passed, N failed' and exits non-zero on failure.
"""
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

COUNT = 30


def free_port_pair():
    """A TCP port and a UDP port that are both free on 127.0.0.1 right now."""
    while True:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as t:
            t.bind(("127.0.0.1", 0))
            port = t.getsockname()[1]
            try:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
                    u.bind(("127.0.0.1", port + 1))
            except OSError:
                continue
            if port + 1 < 65536:
                return port, port + 1


class Checks:
    def __init__(self, name):
        self.name = name
        self.passed = 0
        self.failed = 0

    def expect(self, what, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print(f"FAIL [{self.name}] {what} {detail}")


def start_echo(binary, tcp_port, udp_port):
    server = subprocess.Popen(
        [binary, "--listen=127.0.0.1", f"--tcp-port={tcp_port}", f"--udp-port={udp_port}"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", tcp_port), timeout=0.2):
                return server
        except OSError:
            time.sleep(0.05)
    server.kill()
    raise SystemExit("lorvane-echo did not start listening")


def run_client(client, args, stdout=subprocess.PIPE, cwd=None):
    """Runs the client; standard input is never a console, so it never waits for Enter.

    The client says something whenever it fails. A failure without a word is a start that never
    reached the client's code (Wine now and then ends a program so): started again, twice at
    most, and said.
    """
    for attempt in range(3):
        run = subprocess.run(client + args, stdin=subprocess.DEVNULL, stdout=stdout,
                             stderr=subprocess.PIPE, timeout=120, cwd=cwd)
        if run.returncode == 0 or run.stderr or run.stdout or attempt == 2:
            return run
        print(f"e2e: {' '.join(client[-1:])} {' '.join(args)}: status {run.returncode} and no "
              "output before the program ran; starting it again")


def check_closed_output(checks, client):
    """The reader of the output goes away before the first line: the run completes, status 0."""
    tcp_port, udp_port = free_port_pair()
    for mode in ([], ["-json"]):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            run = run_client(
                client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port), "-udp-port",
                         str(udp_port), "-count", "3", "-rate", "100", "-timeout", "100",
                         "-no-icmp"] + mode, stdout=writer)
        finally:
            os.close(writer)
        checks.expect(f"closed output pipe {mode}: exits 0", run.returncode == 0,
                      f"(exit {run.returncode}) {run.stderr[:200]!r}")
    # Output to a file: no colour, so no escape sequence either.
    with tempfile.TemporaryFile() as out:
        run = run_client(
            client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port), "-udp-port",
                     str(udp_port), "-count", "3", "-rate", "100", "-timeout", "100", "-no-icmp"],
            stdout=out)
        out.seek(0)
        text = out.read()
    checks.expect("console run to a file exits 0", run.returncode == 0, f"(exit {run.returncode})")
    checks.expect("no escape sequence in a file", b"\x1b" not in text and
                  "ВЕРДИКТ".encode() in text, repr(text[:200]))


def check_json_run(checks, client, tcp_port, udp_port):
    run = run_client(client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port), "-udp-port",
                              str(udp_port), "-count", str(COUNT), "-rate", "50", "-timeout",
                              "500", "-json"])
    checks.expect("json run exits 0", run.returncode == 0, f"(exit {run.returncode})")
    try:
        doc = json.loads(run.stdout.decode("utf-8"))
    except ValueError as e:
        checks.expect("stdout is one JSON document", False, f"({e}): {run.stdout[:300]!r}")
        return
    checks.expect("document ends with one line feed", run.stdout.endswith(b"}\n"))
    checks.expect("nothing else on stdout", run.stdout.count(b"\n{") == 0 and
                  run.stdout.startswith(b"{\n"))
    checks.expect("overall verdict", doc.get("overall_verdict") == "EXCELLENT",
                  doc.get("overall_verdict"))
    for proto, sent in (("icmp", 4), ("tcp", COUNT), ("udp", COUNT)):
        stats = doc.get(proto) or {}
        checks.expect(f"{proto} all received", stats.get("sent") == sent and
                      stats.get("received") == sent, json.dumps(stats, ensure_ascii=False))
    issues = doc.get("troubleshooting", {}).get("issues", [])
    checks.expect("one PERFECT_QUALITY issue", [i.get("category") for i in issues] ==
                  ["PERFECT_QUALITY"], str(issues))


def check_console_run(checks, client, tcp_port, udp_port):
    run = run_client(client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port), "-udp-port",
                              str(udp_port), "-count", "10", "-rate", "50", "-timeout", "500"])
    out = run.stdout.decode("utf-8", errors="replace")
    checks.expect("console run exits 0", run.returncode == 0, f"(exit {run.returncode})")
    checks.expect("no escape sequence on a pipe", "\x1b" not in out)
    for line in ("👉 [1/4] DNS резолвинг хоста 127.0.0.1...",
                 "👉 [2/4] Запуск ICMP Ping (базовая доступность IP)...",
                 "   ✅  ICMP: 4/4 получено (потери 0%)",
                 "10/10   RTT:",
                 "🟢 ВЕРДИКТ: ОТЛИЧНО",
                 "1. [🟢 ОК] Идеальное состояние сетевого канала"):
        checks.expect(f"console shows {line!r}", line in out)
    checks.expect("nothing on stderr", run.stderr == b"", run.stderr[:200])


def check_unreachable(checks, client):
    # Ports where nothing listens: TCP refused, UDP silent, verdict POOR; no ICMP stage.
    tcp_port, udp_port = free_port_pair()
    run = run_client(client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port), "-udp-port",
                              str(udp_port), "-count", "5", "-rate", "100", "-timeout", "100",
                              "-no-icmp", "-json"])
    doc = json.loads(run.stdout.decode("utf-8"))
    checks.expect("no icmp member with -no-icmp", "icmp" not in doc)
    checks.expect("refused TCP message",
                  doc["tcp"]["verdict_message"].startswith(
                      f"Не удалось подключиться к TCP 127.0.0.1:{tcp_port}: "),
                  doc["tcp"]["verdict_message"])
    checks.expect("total outage", doc["overall_verdict"] == "POOR" and
                  [i["category"] for i in doc["troubleshooting"]["issues"]] == ["TOTAL_OFFLINE"],
                  json.dumps(doc["troubleshooting"]["issues"], ensure_ascii=False)[:300])


def check_broken_servers(checks, echo, client):
    """A server that resets every connection, a refused UDP port, a config.json that is a
    directory: each is named for what it is, and none makes the run wait a timeout per packet."""
    tcp_port, udp_port = free_port_pair()
    server = subprocess.Popen(
        [echo, "--listen=127.0.0.1", f"--tcp-port={tcp_port}", f"--udp-port={udp_port}",
         "--max-connections=1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        holder = None
        while holder is None and time.monotonic() < deadline:
            try:
                holder = socket.create_connection(("127.0.0.1", tcp_port), timeout=0.2)
            except OSError:
                time.sleep(0.05)
        time.sleep(0.3)  # the server has taken the one connection it allows
        # 20 packets at 10 per second with a timeout of 2 s: waiting out each would take 40 s.
        start = time.monotonic()
        run = run_client(client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port),
                                  "-udp-port", str(udp_port), "-count", "20", "-rate", "10",
                                  "-timeout", "2000", "-no-icmp", "-json"])
        elapsed = time.monotonic() - start
        doc = json.loads(run.stdout.decode("utf-8"))
        checks.expect("a full server's reset ends the TCP stage at once", elapsed < 25,
                      f"({elapsed:.1f} s)")
        checks.expect("the reset is named as the server closing the connection",
                      doc["tcp"]["verdict_message"].startswith(
                          f"Сервер закрыл TCP соединение 127.0.0.1:{tcp_port}"),
                      doc["tcp"]["verdict_message"])
        checks.expect("TCP lost, UDP answered, ping skipped: TCP_PORT_UNREACHABLE",
                      doc["tcp"]["received"] == 0 and doc["udp"]["received"] == 20 and
                      [i["category"] for i in doc["troubleshooting"]["issues"]] ==
                      ["TCP_PORT_UNREACHABLE"],
                      json.dumps(doc["troubleshooting"]["issues"], ensure_ascii=False)[:300])
        if holder is not None:
            holder.close()
    finally:
        server.kill()
        server.wait()

    tcp_port, udp_port = free_port_pair()
    server = start_echo(echo, tcp_port, udp_port)
    try:
        closed_udp = free_port_pair()[1]
        run = run_client(client, ["-server", "127.0.0.1", "-tcp-port", str(tcp_port),
                                  "-udp-port", str(closed_udp), "-count", "10", "-rate", "50",
                                  "-timeout", "500", "-no-icmp", "-json"])
        doc = json.loads(run.stdout.decode("utf-8"))
        checks.expect("a refused UDP port is UDP_PORT_CLOSED, not the provider's blocking",
                      [i["category"] for i in doc["troubleshooting"]["issues"]] ==
                      ["UDP_PORT_CLOSED"],
                      json.dumps(doc["troubleshooting"]["issues"], ensure_ascii=False)[:300])
    finally:
        server.kill()
        server.wait()

    # Absolute paths, since the client runs in a folder of its own.
    absolute = [os.path.abspath(a) if os.path.exists(a) else a for a in client]
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "config.json"))
        run = run_client(absolute, ["-h"], cwd=folder)
        checks.expect("config.json that is a folder: status 1 and a message naming it",
                      run.returncode == 1 and run.stdout == b"" and run.stderr ==
                      "Ошибка загрузки конфигурации: файл конфигурации 'config.json' не "
                      "является обычным файлом\n".encode("utf-8"),
                      f"(exit {run.returncode}) {run.stderr[:300]!r}")


USAGE_FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "config",
                             "testdata", "usage_default.txt")


def check_command_line_errors(checks, client, public_host, vpn_host):
    """Help, option errors and the missing preset: exact bytes on stderr, nothing on stdout."""
    with open(USAGE_FIXTURE, "rb") as f:
        usage_body = f.read().split(b"\n", 1)[1]  # after "Usage of <program>:"
    usage_body = usage_body.replace(b"@PUBLIC@", public_host.encode()).replace(
        b"@VPN@", vpn_host.encode())
    cases = [
        (["-h"], 0, b""),
        (["--help=1"], 0, b""),
        (["-x"], 2, b"flag provided but not defined: -x\n"),
        (["---count=1"], 2, b"bad flag syntax: ---count=1\n"),
        (["-count"], 2, b"flag needs an argument: -count\n"),
        (["-count", "abc"], 2, b'invalid value "abc" for flag -count: parse error\n'),
        (["-count=99999999999999999999"], 2,
         b'invalid value "99999999999999999999" for flag -count: value out of range\n'),
        (["-json=maybe"], 2, b'invalid boolean value "maybe" for -json: parse error\n'),
    ]
    for args, status, message in cases:
        run = run_client(client, args)
        checks.expect(f"{args} exits {status}", run.returncode == status, f"(exit {run.returncode})")
        checks.expect(f"{args} writes nothing on stdout", run.stdout == b"", run.stdout[:200])
        head, _, rest = run.stderr.partition(b"Usage of ")
        body = rest.split(b"\n", 1)[1] if b"\n" in rest else b""
        checks.expect(f"{args} message and usage", head == message and body == usage_body,
                      repr(run.stderr[:300]))
    run = run_client(client, ["-preset", "office"])
    checks.expect("missing preset exits 1", run.returncode == 1, f"(exit {run.returncode})")
    checks.expect("missing preset message", run.stdout == b"" and run.stderr ==
                  "Ошибка загрузки конфигурации: неизвестный пресет 'office'. Доступные пресеты: "
                  "rdgate (интернет), ovpn (VPN)\n".encode("utf-8"), repr(run.stderr))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    echo, client = sys.argv[1], sys.argv[2:]
    checks = Checks(" ".join(client[-1:]))
    tcp_port, udp_port = free_port_pair()
    server = start_echo(echo, tcp_port, udp_port)
    try:
        check_json_run(checks, client, tcp_port, udp_port)
        check_console_run(checks, client, tcp_port, udp_port)
    finally:
        server.send_signal(signal.SIGINT)
        try:
            server_out, _ = server.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server_out, _ = server.communicate()
    checks.expect("server stops cleanly on SIGINT", server.returncode == 0, server_out)
    checks.expect("server prints its counters", f"{COUNT + 10} probes echoed" in server_out,
                  server_out)
    check_unreachable(checks, client)
    check_broken_servers(checks, echo, client)
    check_closed_output(checks, client)
    check_command_line_errors(checks, client, "diag.lorvane.example", "diag.corp.lorvane.invalid")
    print(f"e2e: {checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
