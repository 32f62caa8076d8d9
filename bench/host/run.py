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
RUNS = int(os.environ.get("KELVORA_BENCH_RUNS", "5"))  # fewer for a quick look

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
        if b.get("aggregate_name", "median" if RUNS == 1 else None) != "median":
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
    """pid and every process below it, through each thread's list of children: cheap enough to
    poll every 10 ms without taking a share of the machine from what is being measured."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        try:
            for tid in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{tid}/children") as f:
                    todo.extend(int(child) for child in f.read().split())
        except OSError:
            pass
    return found


def stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (state first); empty once it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return []


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK") if len(fields) > 12 else 0.0


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def settled(pids, grace=10):
    """Waits until the processes of a start have all gone (the engine's helpers end a moment after the
    window), so that none of them takes the machine from the next start."""
    deadline = time.time() + grace
    while time.time() < deadline:
        if all(stat_fields(pid)[:1] in ([], ["Z"]) for pid in pids):  # gone, or only waiting to be reaped
            return
        time.sleep(0.02)


def run_watched(argv, env, timeout, every, watch):
    """Runs argv to its end, calling watch(pid) for it and every process below it each `every`
    seconds; returns its output once all of those processes have gone."""
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seen, deadline = set(), time.time() + timeout
    while proc.poll() is None and time.time() < deadline:
        for pid in descendants(proc.pid):
            seen.add(pid)
            watch(pid)
        time.sleep(every)
    if proc.poll() is None:
        proc.kill()
        sys.exit(f"bench/host: {argv[0]} did not finish in {timeout} s")
    output = proc.stdout.read()
    settled(seen)
    return output


def probe_result(output, argv):
    """The page's result in a probe's output; None when the page reported a failure."""
    for line in output.splitlines():
        if line.startswith("RESULT "):
            return None if line[7:].startswith("!error") else json.loads(line[7:])
    sys.exit(f"bench/host: no result from {argv[0]}: {output!r}")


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
    peaks, cpu = {}, {}

    def watch(pid):
        peaks[pid] = max(peaks.get(pid, 0), hwm_kib(pid))
        cpu[pid] = max(cpu.get(pid, 0.0), cpu_seconds(pid))

    t0 = time.time() * 1000
    result = probe_result(run_watched(argv, env, 60, 0.01, watch), argv)
    if result is None:
        return None
    return result["dcl"] - t0, sum(peaks.values()) / 1024, sum(cpu.values())


# Variables through which the engine or GTK could be told what the host chooses: the bare window
# and the "engine defaults" rows get the true defaults.
ENGINE_VARIABLES = ("GSK_RENDERER", "GDK_DEBUG", "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER")

BOARD_SCRIPT = """
while (!window.benchmark) await new Promise((resolve) => setTimeout(resolve, 10));
const first = await window.benchmark.mount('board');
await window.benchmark.unmount();
const again = [];
for (let i = 0; i < 3; i += 1) {
  again.push(await window.benchmark.mount('board'));
  await window.benchmark.unmount();
}
return { first, again: again.sort((a, b) => a - b)[1] };
"""


def engine_configs(probe):
    """--engine arguments: the defaults, each choice the probe knows alone, the host without each of
    its own, the host; with the names of every choice and of the host's own."""
    listed = subprocess.run([probe, "--host-engine"], check=True, capture_output=True, text=True).stdout
    states = dict(line.split() for line in listed.splitlines())
    choices, kept = list(states), [name for name, state in states.items() if state == "on"]
    configs = {"host, engine defaults": ["--engine=none"]}
    for choice in choices:
        configs[f"  {choice}"] = [f"--engine={choice}"]
    for choice in kept:
        configs[f"  host without {choice}"] = [f"--engine={','.join(k for k in kept if k != choice) or 'none'}"]
    configs["host"] = []
    return configs, choices, kept


def interleaved(configs, once, warm_up=True):
    """Median of RUNS of once(argv) per configuration, the configurations taking turns so that drift
    hits every one alike; each is started once beforehand to warm the file cache."""
    if warm_up:
        for argv in configs.values():
            once(argv)
    runs = {name: [] for name in configs}
    for _ in range(RUNS):
        for name, argv in configs.items():
            runs[name].append(once(argv))
    return {name: tuple(statistics.median(r[i] for r in rs) for i in range(len(rs[0]))) for name, rs in runs.items()}


def board_once(argv, env):
    """The board's first render in a fresh process and the median of three more, in ms."""
    result = probe_result(run_watched(argv, env, 120, 0.05, lambda pid: None), argv)
    if result is None:
        sys.exit(f"bench/host: the board failed in {argv[0]}")
    return result["first"], result["again"]


def engine_rows(med, choices, kept, names, columns):
    """Prints each choice alone and the host without each of its own; returns the row printer."""

    def row(name, base):
        values = med[name]
        figures = " ".join(f"{v:{w}.{d}f}" for v, (w, d) in zip(values, columns))
        ratios = " ".join(f"{v / b:{w + 1}.2f}x" for v, b, (w, _) in zip(values, med[base], columns))
        print(f"{name:34} {figures}   {ratios}")

    figures = " ".join(f"{n + ' ' + unit:>{w}}" for (n, unit), (w, _) in zip(names, columns))
    ratios = " ".join(f"{n:>{w + 2}}" for (n, _), (w, _) in zip(names, columns))
    print(f"{'configuration':34} {figures}   {ratios}")
    print("each choice alone (ratios to the host with the engine's defaults)")
    for choice in choices:
        row(f"  {choice}", "host, engine defaults")
    print("the host without one of its choices (ratios to the host: above 1 means the choice pays)")
    for choice in kept:
        row(f"  host without {choice}", "host")
    return row


def startup(work, env):
    print(f"-- start to DOMContentLoaded and peak RSS (every process of the program), median of {RUNS}")
    script = os.path.join(work, "ready.js")
    with open(script, "w") as f:
        f.write(READY_SCRIPT)
    host = need(os.path.join(bench_dir, "kelvora-bench-host"))
    bare = [need(os.path.join(bench_dir, "kelvora-bench-bare")), need(os.path.join(ui_dist, "index.html")), script]
    engines, choices, kept = engine_configs(host)
    configs = {"bare": bare, **{name: [host, *args, script] for name, args in engines.items()}}
    med = interleaved(configs, lambda argv: start_once(argv, env))
    row = engine_rows(med, choices, kept, [("start", "ms"), ("RSS", "MiB"), ("CPU", "s")], [(9, 0), (8, 0), (6, 2)])
    print("totals (ratios to the bare window)")
    row("bare", "bare")
    row("host, engine defaults", "bare")
    row("host", "bare")
    (bt, bm, bc), (ht, hm, hc) = med["bare"], med["host"]
    print(f"host choices: {', '.join(kept)}")
    print(f"start time ratio  host/bare = {ht / bt:.2f}x  (target <= 0.85x)")
    print(f"peak memory ratio host/bare = {hm / bm:.2f}x  (target <= 0.85x)")
    print(f"CPU time ratio    host/bare = {hc / bc:.2f}x")


def board(work, env):
    print("-- the board's first render with 5,000 appointments inside the host (the board benchmark's")
    print(f"   harness embedded like the portal), in a fresh process, and the median of three more; median of {RUNS}")
    subprocess.run(["cmake", "--build", build, "--target", "kelvora-bench-host-board"], check=True,
                   stdout=subprocess.DEVNULL)
    script = os.path.join(work, "board.js")
    with open(script, "w") as f:
        f.write(BOARD_SCRIPT)
    probe = need(os.path.join(bench_dir, "kelvora-bench-host-board"))
    engines, choices, kept = engine_configs(probe)
    configs = {name: [probe, *args, script] for name, args in engines.items()}
    board_once(configs["host"], env)  # warms the file cache; a first render is cold in each process anyway
    med = interleaved(configs, lambda argv: board_once(argv, env), warm_up=False)
    engine_rows(med, choices, kept, [("first", "ms"), ("again", "ms")], [(9, 0), (9, 0)])
    (df, da), (hf, ha) = med["host, engine defaults"], med["host"]
    print(f"board first render host/engine defaults = {hf / df:.2f}x ({hf:.0f} / {df:.0f} ms, target <= 1.00x); "
          f"again {ha / da:.2f}x ({ha:.0f} / {da:.0f} ms)")


def in_display(*parts):
    if not os.environ.get("DISPLAY"):
        sys.exit("bench/host: DISPLAY is not set; run under xvfb-run (make bench does)")
    work = tempfile.mkdtemp(prefix="kelvora-bench-")
    try:
        env = dict(os.environ, HOME=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
                   XDG_CONFIG_HOME=f"{work}/config", GTK_A11Y="none", NO_AT_BRIDGE="1",
                   DBUS_SESSION_BUS_ADDRESS=f"unix:path={work}/no-bus")
        for name in ENGINE_VARIABLES:
            env.pop(name, None)
        os.makedirs(f"{work}/cache", exist_ok=True)
        for part in parts:
            part(work, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def size():
    print("-- stripped host executable")
    host = need(os.path.join(host_dir, "kelvora"))
    with tempfile.TemporaryDirectory() as work:
        stripped = os.path.join(work, "kelvora")
        subprocess.run(["strip", "-o", stripped, host], check=True)
        bytes_ = os.path.getsize(stripped)
    print(f"size {bytes_} bytes = {bytes_ / 1_048_576:.2f}x of the 1 MiB target (target <= 1.00x)")


serving()
in_display(startup, board)
size()
