#!/usr/bin/env python3
"""Print the benchmark's figures from the files that bench/run leaves in its
results folder, and the ratios against their targets.

  report.py RESULTS FILES SMALL LARGE [MILLION_REF MILLION]

The folders of links timed against the floors are found by their files,
links-N.json. Exits 1 when a target is missed, 0 otherwise.
"""

import glob
import json
import os
import sys

# The floors that read while the folder is listed; the tool is held against
# the faster of those that ran (the ring floor is left out where the system
# offers no io_uring).
OWN, RING = "floor own tables, 16 threads", "floor rings, 8 threads"
# The same, reading on past a JPEG file's first block as list -s does.
OWN_WALK, RING_WALK = OWN + ", walk", RING + ", walk"


def faster(timings, names):
    """Return (name, seconds) of the fastest of the named commands that ran,
    or (None, None)."""
    ran = [(timings[n], n) for n in names if n in timings]
    if not ran:
        return None, None
    seconds, name = min(ran)
    return name, seconds


def floor_label(name):
    return {OWN: "own", RING: "ring", OWN_WALK: "own", RING_WALK: "ring"}.get(name, name)


def medians(path):
    """Return {command name: median seconds} of a hyperfine JSON file, or {}
    when the file is missing (that part was skipped)."""
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def skip_notes(results, name):
    """Return the lines of a part's note on why it was skipped, if any."""
    path = os.path.join(results, name + "-skipped.txt")
    if not os.path.exists(path):
        return []
    return [line.strip() for line in open(path) if line.strip()]


def print_per_file(title, timings, files):
    """Print a table of total and per-file medians under the title."""
    print(f"\n{title}:")
    print(f"  {'command':<44} {'total ms':>10} {'per file us':>12}")
    for name, seconds in timings.items():
        print(f"  {name:<44} {seconds * 1e3:>10.2f} {seconds / files * 1e6:>12.3f}")


def print_startup(title, timings):
    print(f"\n{title}:")
    for name, seconds in timings.items():
        print(f"  {name:<44} {seconds * 1e3:>10.3f} ms")


def print_peaks(results, name, over):
    """Print the peaks of a memory file ("command KiB" lines) and return them in MiB."""
    peaks = {}
    path = os.path.join(results, name)
    if os.path.exists(path):
        print(f"\nPeak resident memory over {over}:")
        for line in open(path):
            command, kib = line.rsplit(" ", 1)
            peaks[command] = int(kib) / 1024
            print(f"  {command:<24} {peaks[command]:>8.1f} MiB")
    return peaks


def main(argv):
    results, files, small, large = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    million_ref, million = (int(argv[5]), int(argv[6])) if len(argv) > 6 else (0, 0)

    def load(name):
        return medians(os.path.join(results, name + ".json"))

    main_run, others, cold, startup = load("main"), load("others"), load("cold"), load("startup")
    fixing, sorting = load("changing-fixext"), load("changing-split")
    grow_small, grow_large = load("growth-small"), load("growth-large")
    wine = {pin: load("windows-" + pin) for pin in ("unpinned", "pinned")}
    wine_start = {pin: load("windows-startup-" + pin) for pin in ("unpinned", "pinned")}
    big_ref = load("million-ref")
    link_sizes = sorted(int(os.path.basename(path)[6:-5])
                        for path in glob.glob(os.path.join(results, "links-*.json"))
                        if os.path.basename(path)[6:-5].isdigit())
    links = {n: load(f"links-{n}") for n in link_sizes}
    big = links.get(million, {})

    if main_run or others:
        print_per_file(f"Over {files:,} files (median of the runs; per file = median / {files:,})",
                       {**main_run, **others}, files)
        for line in skip_notes(results, "others"):
            print(f"  ({line})")

    if fixing or sorting:
        print_per_file(f"Over {files:,} files that need no change (names right; images sorted)",
                       {**fixing, **sorting}, files)

    if cold:
        print_per_file(f"Over {files:,} files, the page cache dropped before every run", cold,
                       files)
    for line in skip_notes(results, "cold"):
        print(f"\n(cold cache: {line})")

    if startup:
        print_startup("Start-up (median of the runs)", startup)

    if grow_small and grow_large:
        print(f"\nGrowth (per file over {large:,} files against {small:,}):")
        for name in grow_small:
            a = grow_small[name] / small * 1e6
            b = grow_large[name] / large * 1e6
            print(f"  {name:<24} {a:>8.3f} us -> {b:>8.3f} us")

    peaks = print_peaks(results, "memory.txt", f"{large:,} files")

    for pin, how in (("unpinned", "unpinned"), ("pinned", "pinned to one CPU")):
        if wine[pin]:
            print_per_file(f"Under Wine over {files:,} files, {how}", wine[pin], files)
        if wine_start[pin]:
            print_startup(f"Start-up under Wine, {how}", wine_start[pin])
    for line in skip_notes(results, "windows"):
        print(f"\n(windows: {line})")
    module_counts = {}
    modules = os.path.join(results, "modules.txt")
    if os.path.exists(modules):
        print("\nModules loaded under Wine (Wine's own ntdll not counted):")
        for line in open(modules):
            name, listing = line.rstrip("\n").split("\t")
            count, _, names = listing.partition(" ")
            module_counts[name] = int(count)
            print(f"  {name:<32} {count:>3}  {names}")

    for n, timings in links.items():
        print_per_file(f"Over {n:,} entries (hard links, names of about 20 bytes), warm",
                       timings, n)
    if big and big_ref:
        print(f"\nIdentify over {million:,} entries against {million_ref:,} (hard links):")
        for n, timings in ((million_ref, big_ref), (million, big)):
            seconds = timings["picsift identify"]
            print(f"  {n:>9,} entries {seconds * 1e3:>12.1f} ms {seconds / n * 1e6:>10.3f} us/file")
    big_peaks = print_peaks(results, "million-memory.txt", f"{million:,} entries")

    # The tool against the faster floor that reads while listing, per work.
    # (what, timings, floors to take the faster of)
    works = [(f"{files:,} files, warm", main_run, (OWN, RING))]
    works += [(f"{n:,} entries, warm", t, (OWN, RING)) for n, t in links.items()]
    works.append((f"{files:,} files, cold", cold, (OWN, RING)))
    works.append((f"{files:,} files, cold, floors that walk", cold, (OWN_WALK, RING_WALK)))
    against = []  # (work, command, ratio to the faster floor)
    rows = []
    for what, timings, names in works:
        name, seconds = faster(timings, names)
        if name is None:
            continue
        cells = [f"{timings[n] * 1e3:>10.2f}" if n in timings else f"{'-':>10}" for n in names]
        ratios = []
        commands = ("picsift list -s",) if "walk" in what else ("picsift identify",
                                                                "picsift list -s")
        for command in ("picsift identify", "picsift list -s"):
            if command in commands and command in timings:
                value = timings[command] / seconds
                ratios.append(f"{value:>9.2f}x")
                against.append((what, command.replace("picsift ", ""), value))
            else:
                ratios.append(f"{'':>10}")
        rows.append(f"  {what:<36}{''.join(cells)} {floor_label(name):>7}{''.join(ratios)}")
    if rows:
        print("\nAgainst the faster floor that reads while listing (own: 16 threads with tables of"
              "\ntheir own; ring: 8 threads with an io_uring each; medians; the walk floors read"
              "\non past a JPEG file's first block as list -s does):")
        print(f"  {'work':<36}{'own ms':>10}{'ring ms':>10} {'faster':>7}"
              f"{'identify':>10}{'list -s':>10}")
        for row in rows:
            print(row)
    for line in skip_notes(results, "floors"):
        print(f"  ({line})")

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
    checks.append(("fixext -r, nothing to do / 1-read floor",
                   ratio(fixing, "picsift fixext -r", fixing, floor1), "<=", 1.0))
    checks.append(("split -o o -m */*, all sorted / 1-read floor",
                   ratio(sorting, "picsift split -o o -m */*", sorting,
                         "floor 1 read, one folder down"), "<=", 1.0))
    checks.append(("list -s -r -o -t -m / 1-read floor",
                   ratio(main_run, "picsift list -s -r -o -t -m", main_run, floor1), "info",
                   None))
    checks.append(("16-thread floor / 1-read floor", ratio(main_run, floor16, main_run, floor1),
                   "info", None))
    checks.append(("identify / 16-thread floor", ratio(main_run, "picsift identify", main_run,
                                                       floor16), "<=", 1.0))
    checks.append(("list -s / 16-thread floor", ratio(main_run, "picsift list -s", main_run,
                                                      floor16), "<=", 1.0))
    checks.append(("cold: identify / 16-thread floor", ratio(cold, "picsift identify", cold,
                                                             floor16), "<=", 1.0))
    checks.append(("cold: list -s / 16-thread floor", ratio(cold, "picsift list -s", cold,
                                                            floor16), "<=", 1.0))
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
                                                         startup, "one-line C"), "<=", 1.2))
    for name in grow_small:
        value = None
        if name in grow_large and grow_small[name] > 0:
            value = (grow_large[name] / large) / (grow_small[name] / small)
        checks.append((f"growth: {name}", value, "<=", 1.15))
    for name, mib in peaks.items():
        checks.append((f"peak memory: {name} (MiB)", mib, "<=", 32))
    for pin in ("unpinned", "pinned"):
        w = wine[pin]
        for name in ("picsift.exe identify", "picsift.exe list -s"):
            for floor in ("Win32 floor, 1 thread", "Win32 floor, 16 threads"):
                short = name.replace("picsift.exe ", "")
                # Against the floor on as many threads as the tool may use.
                limit = None if "1 thread" in floor else 1.0 if pin == "unpinned" else 1.1
                checks.append((f"wine {pin}: {short} / {floor.replace('Win32 floor, ', '')}",
                               ratio(w, name, w, floor), "<=" if limit else "info", limit))
        checks.append((f"wine {pin}: start-up / one-line C",
                       ratio(wine_start[pin], "picsift.exe ratio 1920x1080", wine_start[pin],
                             "one-line C"), "info", None))
    for name, count in module_counts.items():
        if name.startswith("picsift.exe") and "--version" not in name:
            checks.append((f"modules: {name}", count, "<=", 6))
    for what, command, value in against:
        # Cold, list -s reads a second block of the JPEG files whose Exif
        # runs past the first: the target is against the floors that do too.
        walks = "walk" in what
        cold_list = "cold" in what and command == "list -s" and not walks
        checks.append((f"{what.replace(', floors that walk', '')}: {command} / faster "
                       f"{'walk ' if walks else ''}floor", value,
                       "info" if cold_list else "<=", None if cold_list else 1.1))
    if big and big_ref:
        per_file = ratio(big, "picsift identify", big_ref, "picsift identify")
        checks.append((f"per file: {million:,} / {million_ref:,} entries",
                       per_file * million_ref / million if per_file else None, "<=", 1.2))
    for name, mib in big_peaks.items():
        checks.append((f"peak memory: {name}, {million:,} entries (MiB)", mib, "<=", 40))

    if all(value is None for _, value, _, _ in checks):
        return 0
    print("\nRatios:")
    missed = 0
    for what, value, how, target in checks:
        if value is None:
            continue  # that part was not run
        if how == "info":
            print(f"  {what:<50} {value:>8.2f}")
            continue
        ok = value <= target if how == "<=" else value >= target
        missed += not ok
        print(f"  {what:<50} {value:>8.2f}   target {how} {target:<5} {'ok' if ok else 'MISSED'}")
    print("\nall targets met" if missed == 0 else f"\n{missed} target(s) missed")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
