#!/usr/bin/env python3
"""The whole program against daduzo-sim, watched from outside.

    whole_program.py soak [--minutes N]   memory, descriptors, CPU and refreshes over time
    whole_program.py perf [--starts N]    start-up times, idle memory, CPU under AMI traffic

The program reads Serv from config.ini and uses it both as the AMI host (port 5038) and as
the web-service host (port 80), so the simulator runs on those ports on a loopback address
of its own (127.0.0.3 by default, --address to change; any 127.x.y.z works on Linux without
set-up). Binding port 80 needs root or the capability described in the README.

Everything is read from /proc and from the simulator's /sim/stats; the program itself is
the unchanged daduzo binary with log mode off. Loopback only; every run is bounded.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "src", "app", "daduzo")
SIM = os.path.join(BUILD, "tools", "sim", "daduzo-sim")
CAPTION = "Daduzo 2.0.0 - simulador"
CLK_TCK = os.sysconf("SC_CLK_TCK")

# Agents of the built-in call centre, logged in through the web service as their
# login dialogs would, so that callers are answered; 1001 sits at the program's phone.
AGENTS = [("1001", "2001", "suporte|vendas"), ("1002", "2002", "suporte"),
          ("1003", "2003", "vendas|cobranca")]


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class Sim:
    def __init__(self, address, workdir, call_interval="0", rate=0, seed=7):
        self.address = address
        self.err = open(os.path.join(workdir, "sim.log"), "w")
        self.proc = subprocess.Popen(
            [SIM, "--address", address, "--ami-port", "5038", "--http-port", "80",
             "--seed", str(seed), "--call-interval", call_interval,
             "--events-per-second", str(rate)],
            stdout=self.err, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while True:
            try:
                self.get("/sim/state")
                return
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.stop()
                    sys.exit(f"daduzo-sim did not start on {address}:80 and :5038; "
                             f"see {self.err.name}")
                time.sleep(0.05)

    def get(self, path):
        with urllib.request.urlopen(f"http://{self.address}{path}", timeout=5) as r:
            return r.read().decode("utf-8", "replace")

    def stats(self):
        return json.loads(self.get("/sim/stats"))

    def script_count(self, name, field="requests"):
        return self.stats()["scripts"].get(name, {}).get(field, 0)

    def login_agents(self):
        for code, ramal, queues in AGENTS:
            self.get(f"/phpagi20/zerovEvivEderu/loginAgenteCTI.php?fila={queues.replace('|', '%7C')}"
                     f"&ramal={ramal}&agente={code}&senha=1234&originate=1")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()


def make_workdir(address):
    """A config.ini for the simulator's address, and an xdg-open that records screen pops
    instead of starting a browser."""
    workdir = tempfile.mkdtemp(prefix="daduzo-whole-")
    with open(os.path.join(ROOT, "tools", "sim", "config.ini"), encoding="utf-8") as f:
        config = f.read().replace("127.0.0.1", address).replace("OnLog:=S", "OnLog:=N")
    with open(os.path.join(workdir, "config.ini"), "w", encoding="utf-8", newline="\r\n") as f:
        f.write(config)
    bindir = os.path.join(workdir, "bin")
    os.mkdir(bindir)
    opener = os.path.join(bindir, "xdg-open")
    with open(opener, "w") as f:
        f.write(f'#!/bin/sh\necho "$@" >> "{workdir}/screen-pops.log"\n')
    os.chmod(opener, 0o755)
    return workdir


def start_program(workdir, env_extra):
    env = dict(os.environ)
    env.update(env_extra)
    env["PATH"] = os.path.join(workdir, "bin") + os.pathsep + env.get("PATH", "")
    out = open(os.path.join(workdir, "program.log"), "a")
    proc = subprocess.Popen([PROGRAM], cwd=workdir, env=env, stdout=out, stderr=subprocess.STDOUT)
    out.close()
    return proc


def stop_program(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def sample(pid):
    """Resident memory (kB), open descriptors, threads and CPU seconds (user + system)."""
    status = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            status[key] = value.strip()
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / CLK_TCK  # utime, stime
    return {"rss_kb": int(status["VmRSS"].split()[0]), "fds": len(os.listdir(f"/proc/{pid}/fd")),
            "threads": int(status["Threads"]), "cpu_s": cpu}


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > deadline:
            sys.exit(f"gave up after {seconds} s waiting for {what}")
        time.sleep(0.02)


def load_note():
    with open("/proc/loadavg") as f:
        one, five, fifteen = f.read().split()[:3]
    return f"load average {one} / {five} / {fifteen} on {os.cpu_count()} CPUs"


def screen_pops(workdir):
    """Screen pops asked for: through xdg-open (xcb), or refused by the offscreen
    plugin, which has no URL handler and says so on stderr."""
    count = 0
    for name, needle in (("screen-pops.log", ""), ("program.log", "openUrl()")):
        try:
            with open(os.path.join(workdir, name), errors="replace") as f:
                count += sum(1 for line in f if needle in line)
        except FileNotFoundError:
            pass
    return count


# ---------------------------------------------------------------- soak

def soak(args):
    workdir = make_workdir(args.address)
    sim = Sim(args.address, workdir, call_interval=args.call_interval, rate=args.rate)
    proc = None
    try:
        proc = start_program(workdir, {"QT_QPA_PLATFORM": "offscreen"})
        wait_for(lambda: sim.script_count("cxGetAtendInfo.php") > 0 or proc.poll() is not None,
                 60, "the program's first refresh")
        if proc.poll() is not None:
            sys.exit(f"the program ended (status {proc.returncode}); see {workdir}/program.log")
        sim.login_agents()
        print(f"# soak: {args.minutes} min, {args.rate} background AMI events/s, a caller every "
              f"{args.call_interval} s, log mode off, QT_QPA_PLATFORM=offscreen")
        print(f"# start: {load_note()}")
        print(f"{'min':>4} {'RSS kB':>8} {'fds':>4} {'thr':>4} {'CPU s':>8} {'CPU %':>6} "
              f"{'refreshes':>9} {'pops':>5} {'AMI ev/s':>8}")
        rows = []
        t0 = time.monotonic()
        previous = None
        for minute in range(args.minutes + 1):
            target = t0 + 60 * minute
            while time.monotonic() < target:
                if proc.poll() is not None:
                    sys.exit(f"the program ended after {minute} min (status {proc.returncode})")
                time.sleep(min(1.0, max(0.0, target - time.monotonic())))
            now = time.monotonic()
            row = sample(proc.pid)
            stats = sim.stats()
            row.update(minute=minute, t=now,
                       refreshes=stats["scripts"].get("cxGetAtendInfo.php", {}).get("requests", 0),
                       noise=stats["noise_events"],
                       pops=screen_pops(workdir))
            cpu_pct = rate = float("nan")
            if previous:
                cpu_pct = 100 * (row["cpu_s"] - previous["cpu_s"]) / (now - previous["t"])
                rate = (row["noise"] - previous["noise"]) / (now - previous["t"])
            print(f"{minute:>4} {row['rss_kb']:>8} {row['fds']:>4} {row['threads']:>4} "
                  f"{row['cpu_s']:>8.2f} {cpu_pct:>6.1f} {row['refreshes']:>9} {row['pops']:>5} "
                  f"{rate:>8.0f}", flush=True)
            rows.append(row)
            previous = row
        print(f"# end: {load_note()}")
        verdict(rows)
    finally:
        if proc:
            stop_program(proc)
        sim.stop()
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
        else:
            log(f"kept {workdir}")


def verdict(rows):
    # Allocators and Qt settle in the first minutes; growth is judged from the sample a
    # third of the way in (at most minute 2) to the end.
    base = rows[min(2, len(rows) // 3)]
    end = rows[-1]
    first = rows[0]
    growth = end["rss_kb"] - base["rss_kb"]
    allowed = max(1024, base["rss_kb"] // 50)
    fd_growth = end["fds"] - first["fds"]
    minutes = (end["t"] - first["t"]) / 60
    cpu = 100 * (end["cpu_s"] - first["cpu_s"]) / (end["t"] - first["t"]) if minutes else 0
    print(f"# resident memory: {first['rss_kb']} kB at start, {base['rss_kb']} kB at minute "
          f"{base['minute']}, {end['rss_kb']} kB at the end ({growth:+d} kB; allowed {allowed})")
    print(f"# descriptors: {first['fds']} at start, {end['fds']} at the end; threads "
          f"{first['threads']} -> {end['threads']}")
    print(f"# CPU: {end['cpu_s'] - first['cpu_s']:.1f} s in {minutes:.1f} min = {cpu:.1f} % of one core")
    print(f"# refreshes: {end['refreshes'] - first['refreshes']} in {minutes:.1f} min; "
          f"screen pops: {end['pops'] - first['pops']}")
    flat = growth <= allowed and fd_growth <= 2 and end["threads"] <= first["threads"] + 1
    refreshed = end["refreshes"] > first["refreshes"]
    print("# verdict: " + ("memory and descriptors flat" if flat else "GROWING")
          + ("" if refreshed else "; NO REFRESH during the run"))
    if not (flat and refreshed):
        sys.exit(1)


# ---------------------------------------------------------------- perf

class Xvfb:
    # -noreset: by default the server resets when its last client leaves, and a program
    # started in that moment cannot connect.
    def __init__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("Xvfb did not start")
        self.display = ":" + number

    def window_viewable(self):
        r = subprocess.run(["xwininfo", "-display", self.display, "-name", CAPTION],
                           capture_output=True, text=True)
        return r.returncode == 0 and "IsViewable" in r.stdout

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def start_times(args, sim, workdir, xvfb):
    """Seconds from exec to the main window viewable on the X server, and to the
    simulator answering the first status refresh; resident memory once idle."""
    shown, refreshed, rss = [], [], []
    for i in range(args.starts):
        before = sim.script_count("cxGetAtendInfo.php")
        t0_wall = time.time()
        t0 = time.monotonic()
        proc = start_program(workdir, {"QT_QPA_PLATFORM": "xcb", "DISPLAY": xvfb.display})
        try:
            wait_for(lambda: xvfb.window_viewable() or proc.poll() is not None, 30,
                     "the main window")
            t_shown = time.monotonic() - t0
            wait_for(lambda: sim.script_count("cxGetAtendInfo.php") > before
                     or proc.poll() is not None, 30, "the first refresh")
            if proc.poll() is not None:
                sys.exit(f"the program ended (status {proc.returncode})")
            t_refresh = sim.script_count("cxGetAtendInfo.php", "latest") - t0_wall
            time.sleep(args.idle_seconds)
            rss.append(sample(proc.pid)["rss_kb"])
        finally:
            stop_program(proc)
        shown.append(t_shown)
        refreshed.append(t_refresh)
        log(f"start {i + 1}: window {t_shown * 1000:.0f} ms, first refresh "
            f"{t_refresh * 1000:.0f} ms, idle RSS {rss[-1]} kB")
    return shown, refreshed, rss


def cpu_under_traffic(args, sim, workdir, xvfb):
    """CPU of the program, as a share of one core, while the simulator sends background
    AMI events at each rate; medians of several windows."""
    proc = start_program(workdir, {"QT_QPA_PLATFORM": "xcb", "DISPLAY": xvfb.display})
    results = []
    try:
        wait_for(lambda: sim.script_count("cxGetAtendInfo.php") > 0, 60, "the first refresh")
        for rate in args.rates:
            sim.get(f"/sim/noise?rate={rate}")
            time.sleep(args.warm_seconds)
            cpu, delivered = [], []
            for _ in range(args.windows):
                a, na, ta = sample(proc.pid), sim.stats()["noise_events"], time.monotonic()
                time.sleep(args.window_seconds)
                b, nb, tb = sample(proc.pid), sim.stats()["noise_events"], time.monotonic()
                cpu.append(100 * (b["cpu_s"] - a["cpu_s"]) / (tb - ta))
                delivered.append((nb - na) / (tb - ta))
            end = sample(proc.pid)
            results.append((rate, statistics.median(delivered), statistics.median(cpu),
                             min(cpu), max(cpu), end["rss_kb"]))
            log(f"rate {rate}: CPU {[round(c, 1) for c in cpu]} %, delivered "
                f"{[round(d) for d in delivered]} ev/s, RSS {end['rss_kb']} kB")
        sim.get("/sim/noise?rate=0")
        if proc.poll() is not None:
            sys.exit(f"the program ended (status {proc.returncode})")
    finally:
        stop_program(proc)
    return results


def perf(args):
    workdir = make_workdir(args.address)
    sim = Sim(args.address, workdir)
    xvfb = Xvfb()
    try:
        print(f"# perf: {args.starts} starts under Xvfb, log mode off; {load_note()}")
        shown, refreshed, rss = start_times(args, sim, workdir, xvfb)
        med = statistics.median
        print("| Figure | median | min | max |")
        print("|---|---|---|---|")
        print(f"| start to main window shown | {med(shown) * 1000:.0f} ms | "
              f"{min(shown) * 1000:.0f} ms | {max(shown) * 1000:.0f} ms |")
        print(f"| start to first refresh answered | {med(refreshed) * 1000:.0f} ms | "
              f"{min(refreshed) * 1000:.0f} ms | {max(refreshed) * 1000:.0f} ms |")
        print(f"| resident memory, idle ({args.idle_seconds} s after the first refresh) | "
              f"{med(rss) / 1024:.1f} MiB | {min(rss) / 1024:.1f} MiB | {max(rss) / 1024:.1f} MiB |")
        results = cpu_under_traffic(args, sim, workdir, xvfb)
        print()
        print(f"| AMI events/s asked | delivered (median) | CPU, % of one core (median) | "
              f"min-max | µs CPU per event | RSS after |")
        print("|---|---|---|---|---|---|")
        idle_cpu = results[0][2] if results and results[0][0] == 0 else 0.0
        for rate, delivered, cpu, lo, hi, rss_kb in results:
            per_event = (f"{(cpu - idle_cpu) / 100 / delivered * 1e6:.1f}"
                         if delivered > 0 else "—")
            print(f"| {rate} | {delivered:.0f} | {cpu:.1f} % | {lo:.1f}-{hi:.1f} | {per_event} | "
                  f"{rss_kb / 1024:.1f} MiB |")
        print(f"# end: {load_note()}")
    finally:
        xvfb.stop()
        sim.stop()
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
        else:
            log(f"kept {workdir}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--address", default="127.0.0.3", help="loopback address for daduzo-sim")
    parser.add_argument("--keep", action="store_true", help="keep the working directory and logs")
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("soak")
    s.add_argument("--minutes", type=int, default=30)
    s.add_argument("--rate", type=int, default=500, help="background AMI events per second")
    s.add_argument("--call-interval", default="3-6", help="a caller every MIN-MAX seconds")
    p = sub.add_parser("perf")
    p.add_argument("--starts", type=int, default=5)
    p.add_argument("--idle-seconds", type=int, default=10)
    p.add_argument("--rates", type=int, nargs="+", default=[0, 1000, 10000])
    p.add_argument("--windows", type=int, default=5, help="measuring windows per rate")
    p.add_argument("--window-seconds", type=float, default=10)
    p.add_argument("--warm-seconds", type=float, default=3)
    args = parser.parse_args()
    for binary in (PROGRAM, SIM):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} is missing: build the targets daduzo and daduzo-sim first")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    soak(args) if args.command == "soak" else perf(args)


if __name__ == "__main__":
    main()
