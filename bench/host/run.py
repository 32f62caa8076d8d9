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
    print(f"-- serving an embedded file (decompressed per request), median of {RUNS}; CPU time of the")
    print("   serving thread (page faults included), steadier than wall time on a shared machine")
    out = subprocess.run([need(os.path.join(bench_dir, "kelvora_bench_serving")), "--benchmark_format=json",
                          "--benchmark_min_time=0.1", f"--benchmark_repetitions={RUNS}",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        kind, key = b["run_name"].split(":", 1)
        times.setdefault(key, {})[kind] = b["cpu_time"]
    print(f"{'file':34} {'serve ns':>12} {'serve/brotli':>13} {'serve/memcpy':>13}")
    for key, t in sorted(times.items(), key=lambda item: -item[1]["brotli"]):
        print(f"{key:34} {t['serve']:12.0f} {t['serve'] / t['brotli']:12.2f}x {t['serve'] / t['memcpy']:12.1f}x")
    bundle = max(times, key=lambda key: times[key]["brotli"] if key.endswith(".js") else 0)
    ratio = times[bundle]["serve"] / times[bundle]["brotli"]
    print(f"serving ratio main bundle/raw brotli decode = {ratio:.2f}x  (target <= 1.25x)")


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


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def start_once(argv, env, attempts=3):
    """start_measured, tried again when the page reported a failure (a busy machine's hiccup)."""
    for attempt in range(attempts):
        measured = start_measured(argv, env)
        if measured is not None:
            return measured
        print(f"   ({' '.join(os.path.basename(a) for a in argv)}: the page failed; trying again)", file=sys.stderr)
    sys.exit(f"bench/host: {argv[0]} failed {attempts} times")


def start_measured(argv, env):
    """Spawn -> DOMContentLoaded in ms, the sum of every process's peak RSS in MiB, and
    the CPU seconds all of them used (steadier than wall time on a busy machine)."""
    t0 = time.time() * 1000
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    peaks, cpu = {}, {}
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline:
        for p in descendants(proc.pid):
            peaks[p] = max(peaks.get(p, 0), hwm_kib(p))
            cpu[p] = max(cpu.get(p, 0.0), cpu_seconds(p))
        time.sleep(0.01)
    if proc.poll() is None:
        proc.kill()
        sys.exit(f"bench/host: {argv[0]} did not finish in 60 s")
    output = proc.stdout.read()
    for line in output.splitlines():
        if line.startswith("RESULT "):
            if line[7:].startswith("!error"):
                return None
            result = json.loads(json.loads(line[7:])) if line[7:].startswith('"') else json.loads(line[7:])
            return result["dcl"] - t0, sum(peaks.values()) / 1024, sum(cpu.values())
    sys.exit(f"bench/host: no result from {argv[0]}: {output!r}")


# Each engine choice of the host, measured alone on top of the engine's defaults.
CHOICES = ["software-rendering", "no-compositing", "document-cache", "no-page-cache", "no-webgl", "no-media"]


def startup():
    print(f"-- start to DOMContentLoaded and peak RSS (every process of the program), median of {RUNS}")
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
        for name in ("GSK_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"):
            env.pop(name, None)  # the bare window gets the engine's true defaults
        os.makedirs(f"{work}/cache", exist_ok=True)
        host = need(os.path.join(bench_dir, "kelvora-bench-host"))
        configs = {
            "bare": [need(os.path.join(bench_dir, "kelvora-bench-bare")), need(os.path.join(ui_dist, "index.html")),
                     script],
            "host": [host, script],
            "host, engine defaults": [host, "--engine=none", script],
        }
        for choice in CHOICES:
            configs[f"  {choice}"] = [host, f"--engine={choice}", script]
        for argv in configs.values():  # warm the page cache for each
            start_once(argv, env)
        runs = {name: [] for name in configs}
        for _ in range(RUNS):  # interleaved, so drift hits every configuration alike
            for name, argv in configs.items():
                runs[name].append(start_once(argv, env))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    med = {name: tuple(statistics.median(r[i] for r in rs) for i in range(3)) for name, rs in runs.items()}
    bt, bm, bc = med["bare"]
    dt, dm, dc = med["host, engine defaults"]

    def row(name, base):
        t, m, c = med[name]
        print(f"{name:34} {t:9.0f} {m:8.0f} {c:6.2f} {t / base[0]:9.2f}x {m / base[1]:7.2f}x {c / base[2]:7.2f}x")

    header = f"{'start ms':>9} {'RSS MiB':>8} {'CPU s':>6} {'start':>10} {'RSS':>8} {'CPU':>8}"
    print(f"{'configuration':34} {header}   (ratios to the bare window)")
    row("bare", med["bare"])
    row("host, engine defaults", med["bare"])
    print(f"each choice alone{'':17} {header}   (ratios to the host with the engine's defaults)")
    for choice in CHOICES:
        row(f"  {choice}", med["host, engine defaults"])
    print(f"{'':34} {header}   (ratios to the bare window)")
    row("host", med["bare"])
    ht, hm, hc = med["host"]
    print(f"start time ratio  host/bare = {ht / bt:.2f}x  (target <= 0.85x)")
    print(f"peak memory ratio host/bare = {hm / bm:.2f}x  (target <= 0.85x)")
    print(f"CPU time ratio    host/bare = {hc / bc:.2f}x")
    print("board first render with 5,000 appointments: not measured here (no board benchmark in bench/ yet)")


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
