"""Runs the host benchmarks and prints every figure as a ratio to its baseline."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build, ui_dist = sys.argv[1], sys.argv[2]
host_dir = os.path.join(build, "host")
bench_dir = os.path.join(build, "bench", "host")
RUNS = 5

READY_SCRIPT = """
const nav = performance.getEntriesByType('navigation')[0];
return { dcl: performance.timeOrigin + nav.domContentLoadedEventStart };
"""


def need(path):
    if not os.path.exists(path):
        sys.exit(f"bench/host: {path} is missing; build the host and its benchmarks first")
    return path


def serving():
    print("-- serving an embedded file (decompressed per request)")
    out = subprocess.run([need(os.path.join(bench_dir, "kelvora_bench_serving")), "--benchmark_format=json",
                          "--benchmark_min_time=0.05"], check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        kind, key = b["name"].split(":", 1)
        times.setdefault(key, {})[kind] = b["real_time"]
    print(f"{'file':34} {'serve ns':>12} {'serve/brotli':>13} {'serve/memcpy':>13}")
    for key, t in sorted(times.items()):
        print(f"{key:34} {t['serve']:12.0f} {t['serve'] / t['brotli']:12.2f}x {t['serve'] / t['memcpy']:12.1f}x")


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def start_once(argv, env):
    """Spawn -> DOMContentLoaded in ms, and the sum of every process's peak RSS in MiB."""
    t0 = time.time() * 1000
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    peaks = {}
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline:
        for p in descendants(proc.pid):
            peaks[p] = max(peaks.get(p, 0), hwm_kib(p))
        time.sleep(0.01)
    if proc.poll() is None:
        proc.kill()
        sys.exit(f"bench/host: {argv[0]} did not finish in 60 s")
    output = proc.stdout.read()
    for line in output.splitlines():
        if line.startswith("RESULT "):
            result = json.loads(json.loads(line[7:])) if line[7:].startswith('"') else json.loads(line[7:])
            return result["dcl"] - t0, sum(peaks.values()) / 1024
    sys.exit(f"bench/host: no result from {argv[0]}: {output!r}")


def startup():
    print(f"-- start to DOMContentLoaded and peak RSS (host + web processes), median of {RUNS}")
    if not os.environ.get("DISPLAY"):
        sys.exit("bench/host: DISPLAY is not set; run under xvfb-run (make bench does)")
    work = tempfile.mkdtemp(prefix="kelvora-bench-")
    try:
        script = os.path.join(work, "ready.js")
        with open(script, "w") as f:
            f.write(READY_SCRIPT)
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
                   XDG_CONFIG_HOME=f"{work}/config", GTK_A11Y="none", NO_AT_BRIDGE="1",
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={work}/no-bus")
        os.makedirs(f"{work}/cache", exist_ok=True)
        host = [need(os.path.join(bench_dir, "kelvora-bench-host")), script]
        bare = [need(os.path.join(bench_dir, "kelvora-bench-bare")), need(os.path.join(ui_dist, "index.html")), script]
        start_once(host, env)  # warm the page cache for both
        start_once(bare, env)
        host_runs, bare_runs = [], []
        for _ in range(RUNS):  # interleaved, so drift hits both alike
            host_runs.append(start_once(host, env))
            bare_runs.append(start_once(bare, env))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    ht, hm = statistics.median(r[0] for r in host_runs), statistics.median(r[1] for r in host_runs)
    bt, bm = statistics.median(r[0] for r in bare_runs), statistics.median(r[1] for r in bare_runs)
    print(f"host: {ht:7.0f} ms {hm:7.0f} MiB   bare WebKitGTK window: {bt:7.0f} ms {bm:7.0f} MiB")
    print(f"start time ratio  host/bare = {ht / bt:.2f}x  (target <= 1.10x)")
    print(f"peak memory ratio host/bare = {hm / bm:.2f}x  (target <= 1.05x)")


def size():
    print("-- stripped host executable")
    host = need(os.path.join(host_dir, "kelvora"))
    with tempfile.TemporaryDirectory() as work:
        stripped = os.path.join(work, "kelvora")
        subprocess.run(["strip", "-o", stripped, host], check=True)
        bytes_ = os.path.getsize(stripped)
    print(f"size {bytes_} bytes = {bytes_ / 1_048_576:.2f}x of the 1 MiB target (target <= 1.00x)")


serving()
startup()
size()
