"""Times the whole program against assimp and against copying the bytes, then prints every
ratio of the benchmarks beside its target."""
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


def copy_limit():
    with open(big_ac, "rb") as f:
        while f.read(1 << 20):
            pass
    shutil.copyfile(big_txt, big_txt + ".copy")


rows = []


def row(name, value, target, ok):
    rows.append((name, value, target, "met" if ok else "MISSED"))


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

# The whole program, alternating with assimp and with the copy limit.
subprocess.run([program, big_ac, big_txt], check=True, stdout=subprocess.DEVNULL)
has_assimp = shutil.which("assimp") is not None
times = {"ours": [], "assimp": [], "limit": []}
for _ in range(runs):
    times["ours"].append(timed([program, big_ac, big_txt]))
    if has_assimp:
        times["assimp"].append(timed(["assimp", "export", big_ac, big_obj],
                                     stderr=subprocess.DEVNULL))
    start = time.perf_counter()
    copy_limit()
    times["limit"].append(time.perf_counter() - start)
ours_s = statistics.median(times["ours"])
if has_assimp:
    ratio = statistics.median(times["assimp"]) / ours_s
    row("ac2milkshape vs assimp export (1M triangles)", f"{ratio:.1f}x faster", ">= 5x",
        ratio >= 5)
limit = statistics.median(times["limit"])
rows.append(("ac2milkshape vs reading input + copying output", f"{ours_s / limit:.1f}x the time",
             "(the limit)", ""))
peak = peak_kib([program, big_ac, big_txt]) * 1024
sizes = os.path.getsize(big_ac) + os.path.getsize(big_txt)
ratio = peak / sizes
row("ac2milkshape peak memory / (input + output)", f"{ratio:.2f}", "<= 3", ratio <= 3)

print()
print(f"input {os.path.getsize(big_ac) / 1e6:.1f} MB, output {os.path.getsize(big_txt) / 1e6:.1f} MB,"
      f" ac2milkshape {ours_s:.2f} s, limit {limit:.2f} s, median of {runs}")
width = max(len(r[0]) for r in rows)
for name, value, target, verdict in rows:
    print(f"{name:<{width}}  {value:>16}  {target:>10}  {verdict}")
