"""Times the whole program against assimp and against reading the input and copying the output,
on every core and on two, then prints every ratio of the benchmarks beside its target."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

work, runs, program = sys.argv[1], int(sys.argv[2]), sys.argv[3]
big_ac = os.path.join(work, "big.ac")
big_txt = os.path.join(work, "big.txt")
big_obj = os.path.join(work, "big.obj")
big_copy = os.path.join(work, "big.copy")
many_ac = os.path.join(work, "many.ac")


def medians(path):
    """Median real time (ns) of every benchmark in a Google Benchmark JSON report."""
    with open(path) as f:
        report = json.load(f)
    return {b["run_name"]: b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
            for b in report["benchmarks"] if b.get("aggregate_name") == "median"}


def timed(command, **kwargs):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - start


def peak_kib(command):
    result = subprocess.run(["/usr/bin/time", "-v"] + command, check=True, capture_output=True,
                            text=True)
    for line in result.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return 0


rows = []


def row(name, value, target, ok):
    rows.append((name, value, target, "" if ok is None else "met" if ok else "MISSED"))


formats = medians(os.path.join(work, "format.json"))
for arg, label in ((0, "random floats"), (1, "values near ties"), (2, "large and tiny")):
    ratio = formats[f"with_snprintf/values:{arg}"] / formats[f"ours/values:{arg}"]
    row(f"formatter vs snprintf(%.6f), {label}", f"{ratio:.1f}x faster", ">= 10x", ratio >= 10)

saves = medians(os.path.join(work, "save.json"))
ours = saves["save_ours/scene:0"]
ratio = saves["save_fprintf/scene:0"] / ours
row("save 1M triangles vs fprintf writer", f"{ratio:.1f}x faster", ">= 8x", ratio >= 8)
ratio = ours / saves["save_fwrite/scene:0"]
row("save 1M triangles vs one fwrite", f"{ratio:.2f}x the time", "<= 2x", ratio <= 2)
ratio = saves["save_ours/scene:2"] / saves["save_ours/scene:1"]
row("save 200k objects / 100k objects", f"{ratio:.2f}x the time", "<= 2.3x", ratio <= 2.3)

# The whole program, alternating with assimp and with the limit: cat of the input and cp of the
# output. On every core, then held to two with taskset.
def whole_program(prefix):
    subprocess.run(prefix + [program, big_ac, big_txt], check=True, stdout=subprocess.DEVNULL)
    times = {"ours": [], "assimp": [], "limit": []}
    for _ in range(runs):
        times["ours"].append(timed(prefix + [program, big_ac, big_txt]))
        if has_assimp:
            times["assimp"].append(timed(prefix + ["assimp", "export", big_ac, big_obj],
                                         stderr=subprocess.DEVNULL))
        times["limit"].append(timed(prefix + ["cat", big_ac]) +
                              timed(prefix + ["cp", big_txt, big_copy]))
    return {k: statistics.median(v) for k, v in times.items() if v}


has_assimp = shutil.which("assimp") is not None
has_taskset = shutil.which("taskset") is not None
cores = len(os.sched_getaffinity(0))
summary = []
for label, prefix, limit_target, assimp_target in (
        (f"{cores} cores", [], 2, 10), ("2 cores", ["taskset", "-c", "0,1"], 4, None)):
    if prefix and not has_taskset:
        continue
    m = whole_program(prefix)
    ratio = m["ours"] / m["limit"]
    row(f"ac2milkshape 1M triangles on {label}: / (cat input + cp output)",
        f"{m['ours']:.2f} s: {ratio:.1f}x", f"<= {limit_target}x", ratio <= limit_target)
    if "assimp" in m:
        ahead = m["assimp"] / m["ours"]
        row(f"ac2milkshape 1M triangles on {label}: vs assimp export to OBJ",
            f"{m['assimp']:.2f} s: {ahead:.1f}x faster", f">= {assimp_target}x" if assimp_target
            else "", ahead >= assimp_target if assimp_target else None)
    summary.append(f"{label}: ac2milkshape {m['ours']:.2f} s, limit {m['limit']:.2f} s" +
                   (f", assimp {m['assimp']:.2f} s" if "assimp" in m else ""))

for path, label, target in ((big_ac, "1M triangles", 1.0), (many_ac, "200,000 objects", 3.0)):
    out = os.path.join(work, "peak.txt")
    peak = peak_kib([program, path, out]) * 1024
    ratio = peak / (os.path.getsize(path) + os.path.getsize(out))
    row(f"ac2milkshape peak memory / (input + output), {label}", f"{ratio:.2f}", f"<= {target:g}",
        ratio <= target)
    os.remove(out)

print()
print(f"input {os.path.getsize(big_ac) / 1e6:.1f} MB, output {os.path.getsize(big_txt) / 1e6:.1f} MB,"
      f" median of {runs}; " + "; ".join(summary))
width = max(len(r[0]) for r in rows)
for name, value, target, verdict in rows:
    print(f"{name:<{width}}  {value:>20}  {target:>8}  {verdict}")
