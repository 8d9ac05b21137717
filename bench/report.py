#!/usr/bin/env python3
"""Print the benchmark's figures from the files that bench/run leaves in its
results folder, and the ratios against their targets.

  report.py RESULTS FILES SMALL LARGE

Exits 1 when a target is missed, 0 otherwise.
"""

import json
import os
import sys


def medians(path):
    """Return {command name: median seconds} of a hyperfine JSON file, or {}
    when the file is missing (that part was skipped)."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def main(argv):
    results, files, small, large = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    main_run = medians(os.path.join(results, "main.json"))
    others = medians(os.path.join(results, "others.json"))
    cold = medians(os.path.join(results, "cold.json"))
    startup = medians(os.path.join(results, "startup.json"))
    grow_small = medians(os.path.join(results, "growth-small.json"))
    grow_large = medians(os.path.join(results, "growth-large.json"))

    if main_run or others:
        print(f"\nOver {files:,} files (median of the runs; per file = median / {files:,}):")
        print(f"  {'command':<44} {'total ms':>10} {'per file us':>12}")
        for name, seconds in list(main_run.items()) + list(others.items()):
            print(f"  {name:<44} {seconds * 1e3:>10.2f} {seconds / files * 1e6:>12.3f}")
        skipped = os.path.join(results, "others-skipped.txt")
        if os.path.exists(skipped):
            for line in open(skipped):
                print(f"  ({line.strip()})")

    if cold:
        print(f"\nOver {files:,} files, the page cache dropped before every run:")
        print(f"  {'command':<44} {'total ms':>10} {'per file us':>12}")
        for name, seconds in cold.items():
            print(f"  {name:<44} {seconds * 1e3:>10.2f} {seconds / files * 1e6:>12.3f}")
    skipped = os.path.join(results, "cold-skipped.txt")
    if os.path.exists(skipped):
        for line in open(skipped):
            print(f"\n(cold cache: {line.strip()})")

    if startup:
        print("\nStart-up (median of the runs):")
        for name, seconds in startup.items():
            print(f"  {name:<44} {seconds * 1e3:>10.3f} ms")

    if grow_small and grow_large:
        print(f"\nGrowth (per file over {large:,} files against {small:,}):")
        for name in grow_small:
            a = grow_small[name] / small * 1e6
            b = grow_large[name] / large * 1e6
            print(f"  {name:<24} {a:>8.3f} us -> {b:>8.3f} us")

    peaks = {}
    memory = os.path.join(results, "memory.txt")
    if os.path.exists(memory):
        print(f"\nPeak resident memory over {large:,} files:")
        for line in open(memory):
            name, kib = line.rsplit(" ", 1)
            peaks[name] = int(kib) / 1024
            print(f"  {name:<24} {peaks[name]:>8.1f} MiB")

    # (what, value or None when not measured, comparison, target)
    checks = []

    def ratio(table_a, a, table_b, b):
        if a in table_a and b in table_b and table_b[b] > 0:
            return table_a[a] / table_b[b]
        return None

    floor1, floor16 = "floor 1 read", "floor 1 read, 16 threads"
    checks.append(("identify / 1-read floor", ratio(main_run, "picsift identify", main_run,
                                                    floor1), "<=", 1.0))
    checks.append(("list -s / 1-read floor", ratio(main_run, "picsift list -s", main_run,
                                                   floor1), "<=", 1.0))
    checks.append(("list -s -r -o -t -m / 1-read floor",
                   ratio(main_run, "picsift list -s -r -o -t -m", main_run, floor1), "info",
                   None))
    checks.append(("16-thread floor / 1-read floor", ratio(main_run, floor16, main_run, floor1),
                   "info", None))
    checks.append(("cold: identify / 16-thread floor", ratio(cold, "picsift identify", cold,
                                                             floor16), "<=", 1.5))
    checks.append(("cold: list -s / 16-thread floor", ratio(cold, "picsift list -s", cold,
                                                            floor16), "<=", 1.5))
    checks.append(("cold: list -s -r -o -t -m / 16-thr. floor",
                   ratio(cold, "picsift list -s -r -o -t -m", cold, floor16), "info", None))
    checks.append(("cold: 1-read floor / 16-thread floor", ratio(cold, floor1, cold, floor16),
                   "info", None))
    checks.append(("identify / 2-open floor", ratio(main_run, "picsift identify", main_run,
                                                    "floor 2 opens"), "<=", 1.3))
    checks.append(("list -s / 4-open floor", ratio(main_run, "picsift list -s", main_run,
                                                   "floor 4 opens"), "<=", 1.5))
    checks.append(("list -s -r -o -t -m / 4-open floor",
                   ratio(main_run, "picsift list -s -r -o -t -m", main_run, "floor 4 opens"),
                   "<=", 1.5))
    checks.append(("file / identify", ratio(others, "file --mime-type", main_run,
                                            "picsift identify"), ">=", 10))
    checks.append(("identify -ping / list -s", ratio(others, "identify -ping", main_run,
                                                     "picsift list -s"), ">=", 50))
    checks.append(("exiftool / list -s", ratio(others, "exiftool -fast -ImageSize", main_run,
                                               "picsift list -s"), "info", None))
    checks.append(("start-up: ratio / one-line C", ratio(startup, "picsift ratio 1920x1080",
                                                         startup, "one-line C"), "<=", 1.8))
    for name in grow_small:
        value = None
        if name in grow_large and grow_small[name] > 0:
            value = (grow_large[name] / large) / (grow_small[name] / small)
        checks.append((f"growth: {name}", value, "<=", 1.15))
    for name, mib in peaks.items():
        checks.append((f"peak memory: {name} (MiB)", mib, "<=", 32))

    if all(value is None for _, value, _, _ in checks):
        return 0
    print("\nRatios:")
    missed = 0
    for what, value, how, target in checks:
        if value is None:
            continue  # that part was not run
        if how == "info":
            print(f"  {what:<40} {value:>8.2f}")
            continue
        ok = value <= target if how == "<=" else value >= target
        missed += not ok
        print(f"  {what:<40} {value:>8.2f}   target {how} {target:<5} {'ok' if ok else 'MISSED'}")
    print("\nall targets met" if missed == 0 else f"\n{missed} target(s) missed")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
