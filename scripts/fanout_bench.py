#!/usr/bin/env python3
"""The fan-out benchmark: N desktops reading the simulated call centre's events
directly over AMI (one session each) or through daduzo-bridge and nats-server.

For each N and mode it starts daduzo-sim (timestamped events, a caller every
second, background events), for the bridge mode nats-server and daduzo-bridge,
then fanout_load with N desktops, and measures over the same window: the CPU
of each process (% of one core, from /proc), its memory (VmRSS at the end),
the events each desktop received, and the lag of the update events ("fila"
updates, which every desktop receives) from the simulator's timestamp to the
desktop's rules.

The mode "bare" runs the bridge path to plain client connections on the queue
subject instead of desktops: the floor the machine itself sets.

    scripts/fanout_bench.py [--desks 1,100,300,1000] [--seconds 20]
                            [--modes direct,bridge,bare]
                            [--events-per-second 400] [--build build]
Prints a Markdown table.
"""
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_line(proc, pattern, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError(f"{proc.args[0]} ended before printing {pattern}")
        m = re.search(pattern, line)
        if m:
            return m
    raise RuntimeError(f"{proc.args[0]}: no {pattern} within {timeout} s")


def run(build, desks, mode, seconds, eps, tmp, delivery_threads=1):
    procs = {}
    try:
        sim = subprocess.Popen(
            [f"{build}/tools/sim/daduzo-sim", "--ami-port", "0", "--http-port", "0",
             "--seed", "1", "--call-interval", "1-1", "--events-per-second", str(eps),
             "--timestamp-events"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs["AMI server"] = sim
        ami_port = int(wait_line(sim, r"AMI on [\d.]+:(\d+)").group(1))
        load_args = [f"{build}/bench/fanout/fanout_load", "--desks", str(desks),
                     "--seconds", str(seconds)]
        if mode in ("bridge", "bare"):
            port = free_port()
            conf = os.path.join(tmp, "nats.conf")
            with open(conf, "w") as f:
                f.write(f"listen: 127.0.0.1:{port}\nmax_connections: 10000\n")
            procs["broker"] = subprocess.Popen(
                [shutil.which("nats-server") or "/usr/sbin/nats-server", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            env = dict(os.environ, DADUZO_AMI_SECRET="daduzo-sim")
            procs["bridge"] = subprocess.Popen(
                [f"{build}/src/bridge/daduzo-bridge", "--ami", f"127.0.0.1:{ami_port}",
                 "--ami-user", "daduzo", "--nats", f"nats://127.0.0.1:{port}"],
                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            load_args += ["--nats", f"nats://127.0.0.1:{port}",
                          "--delivery-threads", str(delivery_threads)]
            if mode == "bare":
                load_args += ["--bare", "1"]
        else:
            load_args += ["--ami", f"127.0.0.1:{ami_port}"]
        load = subprocess.Popen(load_args, stdout=subprocess.PIPE, text=True)
        procs["desktops"] = load
        wait_line(load, r"^ready", timeout=120)
        before = {k: cpu_seconds(p.pid) for k, p in procs.items()}
        start = time.time()
        report = json.loads(wait_line(load, r"^\{.*\}$", timeout=seconds + 120).group(0))
        elapsed = time.time() - start
        after = {k: cpu_seconds(p.pid) for k, p in procs.items() if p.poll() is None}
        rss = {k: rss_mib(p.pid) for k, p in procs.items() if p.poll() is None}
        load.wait(timeout=60)
        report["cpu"] = {k: 100 * (after[k] - before[k]) / elapsed for k in after}
        report["rss_mib"] = rss
        return report
    finally:
        for p in procs.values():
            if p.poll() is None:
                p.terminate()
        for p in procs.values():
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--desks", default="1,100,300,1000")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--events-per-second", type=int, default=400)
    ap.add_argument("--modes", default="direct,bridge,bare")
    ap.add_argument("--build", default="build")
    ap.add_argument("--delivery-threads", type=int, default=1,
                    help="the load generator's NATS delivery threads (a desktop has one)")
    args = ap.parse_args()
    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        for n in [int(x) for x in args.desks.split(",")]:
            for mode in args.modes.split(","):
                r = run(args.build, n, mode, args.seconds, args.events_per_second, tmp,
                        args.delivery_threads)
                print(json.dumps({"mode": mode, **r}), file=sys.stderr, flush=True)
                rows.append((mode, r))
    print("| desktops | path | AMI server CPU | bridge CPU | broker CPU | desktops' CPU "
          "| events/s per desktop | update lag p50 / p99 | RSS AMI server / bridge / broker |")
    print("|---|---|---|---|---|---|---|---|---|")
    for mode, r in rows:
        c, m = r["cpu"], r["rss_mib"]
        dash = "–"
        print(f"| {r['desks']} ({r['connected']} up) | {mode} | {c.get('AMI server', 0):.0f} % "
              f"| {c['bridge']:.0f} % | {c['broker']:.0f} % | " if mode != "direct" else
              f"| {r['desks']} ({r['connected']} up) | {mode} | {c.get('AMI server', 0):.0f} % "
              f"| {dash} | {dash} | ", end="")
        rss = (f"{m.get('AMI server', 0):.0f} / {m.get('bridge', 0):.0f} / "
               f"{m.get('broker', 0):.0f} MiB" if mode != "direct"
               else f"{m.get('AMI server', 0):.0f} MiB")
        print(f"{c.get('desktops', 0):.0f} % | {r['messages_per_desk_per_s']:.1f} "
              f"| {r['lag_p50_ms']:.1f} / {r['lag_p99_ms']:.1f} ms ({r['update_samples']} samples) "
              f"| {rss} |")


if __name__ == "__main__":
    main()
