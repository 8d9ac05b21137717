#!/usr/bin/env python3
"""Print the benchmark's figures from the files that bench/run leaves in its
results folder, and the ratios against their targets.

  report.py RESULTS FILES SMALL LARGE [MILLION_REF MILLION]

The folders of links timed against the floors are found by their files,
links-N.json. Every figure is the median of its runs, with its spread: the
quartiles and the extremes of the runs' times, and for a ratio of two
commands timed in the same rounds, those of the ratios round by round.
Exits 1 when a target is missed, 0 otherwise.
"""

import glob
import json
import os
import statistics
import sys

# The floors that read while the folder is listed and write the command's
# lines; each command is held against the faster of its two that ran (the
# ring floor is left out where the system offers no io_uring).
OWN, RING = "floor own tables, 16 threads", "floor rings, 8 threads"
FLOORS = {
    "picsift identify": (OWN + ", identify", RING + ", identify"),
    "picsift list -s": (OWN + ", list", RING + ", list"),
}


class Timings(dict):
    """{command name: median seconds} of one part, with each command's times
    (times) and medians round by round (rounds, where the part ran in
    rounds)."""

    def __init__(self):
        super().__init__()
        self.times, self.rounds = {}, {}


def spread(values):
    """Return (first quartile, third quartile, least, most) of values."""
    if len(values) < 2:
        return (values[0],) * 4
    q1, _, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q3, min(values), max(values)


def faster(timings, names):
    """Return (name, seconds) of the fastest of the named commands that ran,
    or (None, None)."""
    ran = [(timings[n], n) for n in names if n in timings]
    if not ran:
        return None, None
    seconds, name = min(ran)
    return name, seconds


def round_spread(timings, a, b):
    """Return the spread of a's time over b's round by round, or None where
    the two did not run in the same rounds."""
    ra, rb = timings.rounds.get(a), timings.rounds.get(b)
    if not ra or not rb or len(ra) != len(rb) or len(ra) < 2:
        return None
    return spread([x / y for x, y in zip(ra, rb) if y > 0])


def floor_label(name):
    return "ring" if name.startswith(RING) else "own" if name.startswith(OWN) else name


def medians(path):
    """Return the Timings of a hyperfine JSON file, empty when the file is
    missing (that part was skipped)."""
    timings = Timings()
    if not os.path.exists(path):
        return timings
    with open(path) as f:
        for r in json.load(f)["results"]:
            timings[r["command"]] = r["median"]
            timings.times[r["command"]] = r.get("times") or [r["median"]]
            if "rounds" in r:
                timings.rounds[r["command"]] = r["rounds"]
    return timings


def skip_notes(results, name):
    """Return the lines of a part's note on why it was skipped, if any."""
    path = os.path.join(results, name + "-skipped.txt")
    if not os.path.exists(path):
        return []
    return [line.strip() for line in open(path) if line.strip()]


def print_per_file(title, timings, files):
    """Print a table of total and per-file medians under the title, with the
    spread of the per-file times over the runs."""
    print(f"\n{title}:")
    print(f"  {'command':<44} {'total ms':>10} {'per file us':>12} {'quartiles':>17}"
          f" {'least-most':>17} {'runs':>5}")
    for name, seconds in timings.items():
        times = timings.times.get(name, [seconds])
        q1, q3, lo, hi = (v / files * 1e6 for v in spread(times))
        print(f"  {name:<44} {seconds * 1e3:>10.2f} {seconds / files * 1e6:>12.3f}"
              f" {q1:>8.3f}-{q3:<8.3f} {lo:>8.3f}-{hi:<8.3f} {len(times):>5}")


def print_startup(title, timings):
    print(f"\n{title}:")
    print(f"  {'command':<44} {'median ms':>10} {'quartiles':>17} {'least-most':>17} {'runs':>5}")
    for name, seconds in timings.items():
        times = timings.times.get(name, [seconds])
        q1, q3, lo, hi = (v * 1e3 for v in spread(times))
        print(f"  {name:<44} {seconds * 1e3:>10.3f} {q1:>8.3f}-{q3:<8.3f} {lo:>8.3f}-{hi:<8.3f}"
              f" {len(times):>5}")


def print_peaks(results, name, over):
    """Print the peaks of a memory file ("command KiB" lines, a command's
    runs on lines of their own) and return the highest of each in MiB."""
    runs = {}
    path = os.path.join(results, name)
    if os.path.exists(path):
        print(f"\nPeak resident memory over {over}:")
        for line in open(path):
            command, kib = line.rsplit(" ", 1)
            runs.setdefault(command, []).append(int(kib) / 1024)
        for command, mibs in runs.items():
            each = " ".join(f"{m:.1f}" for m in mibs)
            print(f"  {command:<24} {max(mibs):>8.1f} MiB" +
                  (f"  (highest of {len(mibs)} runs: {each})" if len(mibs) > 1 else ""))
    return {command: max(mibs) for command, mibs in runs.items()}


def main(argv):
    results, files, small, large = argv[1], int(argv[2]), int(argv[3]), int(argv[4])
    million_ref, million = (int(argv[5]), int(argv[6])) if len(argv) > 6 else (0, 0)

    def load(name):
        return medians(os.path.join(results, name + ".json"))

    main_run, others, cold, startup = load("main"), load("others"), load("cold"), load("startup")
    pinned = load("pinned")
    fixing, sorting = load("changing-fixext"), load("changing-split")
    fixing_all, sorting_all = load("changing-fixext-all"), load("changing-split-all")
    grow_small, grow_large = load("growth-small"), load("growth-large")
    wine = {pin: load("windows-" + pin) for pin in ("unpinned", "pinned")}
    wine_start = {pin: load("windows-startup-" + pin) for pin in ("unpinned", "pinned")}
    big_ref = load("million-ref")
    link_sizes = sorted(int(os.path.basename(path)[6:-5])
                        for path in glob.glob(os.path.join(results, "links-*.json"))
                        if os.path.basename(path)[6:-5].isdigit())
    links = {n: load(f"links-{n}") for n in link_sizes}
    big = links.get(million, {})

    if main_run:
        print_per_file(f"Over {files:,} files (median of the runs; per file = median / {files:,})",
                       main_run, files)
    if pinned:
        print_per_file(f"Over {files:,} files, every command pinned to one CPU", pinned, files)
    for line in skip_notes(results, "pinned"):
        print(f"\n(pinned: {line})")
    if others:
        print_per_file(f"Other tools over {files:,} files", others, files)
        for line in skip_notes(results, "others"):
            print(f"  ({line})")

    if fixing:
        print_per_file(f"fixext -r over {files:,} files whose names are right", fixing, files)
    if sorting:
        print_per_file(f"split -o o -m '*/*' over {files:,} files sorted already", sorting, files)
    if fixing_all:
        print_per_file(f"fixext -r over {files:,} files, every image misnamed (a fresh copy per"
                       " run)", fixing_all, files)
    if sorting_all:
        print_per_file(f"split -o o -m over {files:,} files, every image to move (a fresh copy"
                       " per run)", sorting_all, files)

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
            qa = spread(grow_small.times.get(name, [grow_small[name]]))
            qb = spread(grow_large.times.get(name, [grow_large[name]]))
            print(f"  {name:<24} {a:>8.3f} us ({qa[0] / small * 1e6:.3f}-{qa[1] / small * 1e6:.3f})"
                  f" -> {b:>8.3f} us ({qb[0] / large * 1e6:.3f}-{qb[1] / large * 1e6:.3f});"
                  " quartiles in brackets")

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
    runs_path = os.path.join(results, "million-runs.txt")
    if os.path.exists(runs_path) and os.path.getsize(runs_path) > 0:
        print(f"\nThe same runs over {million:,} entries, one by one (threads the tool started,"
              "\nand io_uring rings it set up; the time includes perf's own start):")
        print(f"  {'command':<12} {'ms':>8} {'peak MiB':>9} {'threads':>8} {'rings':>6}")
        for line in open(runs_path):
            command, ms, kib, threads, rings = line.rstrip("\n").split("|")
            print(f"  {command:<12} {int(ms):>8} {int(kib) / 1024:>9.1f} {threads:>8} {rings:>6}")

    # Each command against the faster of its floors that read while listing,
    # per work: (what, timings).
    works = [(f"{files:,} files, warm", main_run)]
    works += [(f"{n:,} entries, warm", t) for n, t in links.items()]
    works.append((f"{files:,} files, cold", cold))
    against = []  # (work, command, ratio to the faster floor, spread, floor's name)
    rows = []
    for what, timings in works:
        cells, ratios, labels = [], [], []
        for command, names in FLOORS.items():
            cells += [f"{timings[n] * 1e3:>9.2f}" if n in timings else f"{'-':>9}" for n in names]
            name, seconds = faster(timings, names)
            if name is None or command not in timings:
                ratios.append(f"{'':>10}")
                labels.append("")
                continue
            value = timings[command] / seconds
            ratios.append(f"{value:>9.2f}x")
            labels.append(floor_label(name))
            against.append((what, command.replace("picsift ", ""), value,
                            round_spread(timings, command, name), name))
        if any(labels):
            rows.append(f"  {what:<26}{''.join(cells)} {'/'.join(labels):>10}{''.join(ratios)}")
    if rows:
        print("\nAgainst the faster floor that reads while listing and writes the command's lines"
              "\n(own: 16 threads with tables of their own; ring: 8 threads with an io_uring each;"
              "\nmedians in ms; identify's floors read its 262 bytes, list's read on past a JPEG"
              "\nfile's first block as list -s does):")
        print(f"  {'work':<26}{'own id':>9}{'ring id':>9}{'own ls':>9}{'ring ls':>9}"
              f" {'faster':>10}{'identify':>10}{'list -s':>10}")
        for row in rows:
            print(row)
    for line in skip_notes(results, "floors"):
        print(f"  ({line})")

    # (what, value or None when not measured, comparison, target, spread or
    # None)
    checks = []

    def ratio(table_a, a, table_b, b):
        if a in table_a and b in table_b and table_b[b] > 0:
            return table_a[a] / table_b[b]
        return None

    # A ratio of two commands, with its spread where both ran in the same
    # rounds.
    def check(what, table_a, a, table_b, b, how, target):
        spread_ = round_spread(table_a, a, b) if table_a is table_b else None
        checks.append((what, ratio(table_a, a, table_b, b), how, target, spread_))

    floor1, floor16 = "floor 1 read", "floor 1 read, 16 threads"
    ident, lists, detail = "picsift identify", "picsift list -s", "picsift list -s -r -o -t -m"
    check("identify / 1-read floor", main_run, ident, main_run, floor1, "<=", 1.0)
    check("list -s / 1-read floor", main_run, lists, main_run, floor1, "<=", 1.0)
    check("list -s -r -o -t -m / 1-read floor", main_run, detail, main_run, floor1, "info", None)
    check("16-thread floor / 1-read floor", main_run, floor16, main_run, floor1, "info", None)
    check("identify / 16-thread floor", main_run, ident, main_run, floor16, "<=", 1.0)
    check("list -s / 16-thread floor", main_run, lists, main_run, floor16, "<=", 1.0)
    check("cold: identify / 16-thread floor", cold, ident, cold, floor16, "<=", 1.0)
    check("cold: list -s / 16-thread floor", cold, lists, cold, floor16, "<=", 1.0)
    check("cold: list -s -r -o -t -m / 16-thr. floor", cold, detail, cold, floor16, "info", None)
    check("cold: 1-read floor / 16-thread floor", cold, floor1, cold, floor16, "info", None)
    # On one processor the main thread reads alone, at the one-thread floor.
    check("pinned: identify / 1-read floor", pinned, ident, pinned, floor1, "<=", 1.05)
    check("pinned: list -s / 1-read floor", pinned, lists, pinned, floor1, "<=", 1.05)
    check("pinned: identify / 1-read floor, identify", pinned, ident, pinned,
          floor1 + ", identify", "info", None)
    check("pinned: list -s / 1-read floor, list", pinned, lists, pinned, floor1 + ", list", "info",
          None)
    check("identify / 2-open floor", main_run, ident, main_run, "floor 2 opens", "<=", 1.3)
    check("list -s / 4-open floor", main_run, lists, main_run, "floor 4 opens", "<=", 1.5)
    check("list -s -r -o -t -m / 4-open floor", main_run, detail, main_run, "floor 4 opens", "<=",
          1.5)
    # The changing commands against the floor that reads and renames on one
    # thread, writing each line before its rename as they do.
    fixext, rename = "picsift fixext -r", "floor read and rename"
    split_down, split_all, move = ("picsift split -o o -m */*", "picsift split -o o -m",
                                   "floor read and move")
    check("fixext -r, names right / read-and-rename floor", fixing, fixext, fixing, rename, "<=",
          1.0)
    check("fixext -r, names right / 1-read floor", fixing, fixext, fixing, floor1, "info", None)
    check("split -m */*, sorted / read-and-move floor", sorting, split_down, sorting,
          move + ", one folder down", "<=", 1.0)
    check("split -m */*, sorted / 1-read floor", sorting, split_down, sorting,
          "floor 1 read, one folder down", "info", None)
    check("fixext -r, all misnamed / read-and-rename floor", fixing_all, fixext, fixing_all,
          rename, "<=", 1.0)
    check("fixext -r, all misnamed / the same, lines batched", fixing_all, fixext, fixing_all,
          rename + ", lines batched", "info", None)
    check("split -m, all to move / read-and-move floor", sorting_all, split_all, sorting_all, move,
          "<=", 1.0)
    check("split -m, all to move / the same, lines batched", sorting_all, split_all, sorting_all,
          move + ", lines batched", "info", None)
    check("file / identify", others, "file --mime-type", main_run, ident, ">=", 10)
    check("identify -ping / list -s", others, "identify -ping", main_run, lists, ">=", 50)
    check("exiftool / list -s", others, "exiftool -fast -ImageSize", main_run, lists, "info", None)
    check("start-up: ratio / one-line C", startup, "picsift ratio 1920x1080", startup,
          "one-line C", "<=", 1.2)
    for name in grow_small:
        value = None
        if name in grow_large and grow_small[name] > 0:
            value = (grow_large[name] / large) / (grow_small[name] / small)
        checks.append((f"growth: {name}", value, "<=", 1.15, None))
    for name, mib in peaks.items():
        checks.append((f"peak memory: {name} (MiB)", mib, "<=", 32, None))
    for pin in ("unpinned", "pinned"):
        w = wine[pin]
        for name in ("picsift.exe identify", "picsift.exe list -s"):
            for floor in ("Win32 floor, 1 thread", "Win32 floor, 16 threads"):
                short = name.replace("picsift.exe ", "")
                # Unpinned, against the floor on as many threads as the tool
                # may use; pinned, where the main thread reads alone, against
                # the floor on one.
                if pin == "unpinned":
                    limit = None if "1 thread" in floor else 1.0
                else:
                    limit = 1.05 if "1 thread" in floor else None
                check(f"wine {pin}: {short} / {floor.replace('Win32 floor, ', '')}", w, name, w,
                      floor, "<=" if limit else "info", limit)
        check(f"wine {pin}: start-up / one-line C", wine_start[pin], "picsift.exe ratio 1920x1080",
              wine_start[pin], "one-line C", "info", None)
    for name, count in module_counts.items():
        if name.startswith("picsift.exe") and "--version" not in name:
            checks.append((f"modules: {name}", count, "<=", 6, None))
    for what, command, value, spread_, floor in against:
        checks.append((f"{what}: {command} / faster floor", value, "<=", 1.1, spread_))
        # Cold, identify is held against the ring floor alone as well.
        if "cold" in what and command == "identify":
            check(f"{what}: identify / ring floor", cold, ident, cold, FLOORS[ident][1], "<=",
                  1.05)
    if big and big_ref:
        per_file = ratio(big, "picsift identify", big_ref, "picsift identify")
        checks.append((f"per file: {million:,} / {million_ref:,} entries",
                       per_file * million_ref / million if per_file else None, "<=", 1.2, None))
    for name, mib in big_peaks.items():
        checks.append((f"peak memory: {name}, {million:,} entries, every run (MiB)", mib, "<=",
                       40, None))

    if all(value is None for _, value, _, _, _ in checks):
        return 0
    print("\nRatios (of the medians; spread: the quartiles and the extremes of the ratios round"
          "\nby round, where both commands ran in the same rounds):")
    missed = 0
    for what, value, how, target, spread_ in checks:
        if value is None:
            continue  # that part was not run
        spread_text = (f"  [{spread_[0]:.2f}-{spread_[1]:.2f}; {spread_[2]:.2f}-{spread_[3]:.2f}]"
                       if spread_ else "")
        if how == "info":
            print(f"  {what:<52} {value:>8.2f}{'':<24}{spread_text}")
            continue
        ok = value <= target if how == "<=" else value >= target
        missed += not ok
        verdict = f"target {how} {target:<5} {'ok' if ok else 'MISSED'}"
        print(f"  {what:<52} {value:>8.2f}   {verdict:<21}{spread_text}")
    print("\nall targets met" if missed == 0 else f"\n{missed} target(s) missed")
    return 1 if missed else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv))
