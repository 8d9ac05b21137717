#!/usr/bin/env python3
"""Merge the hyperfine JSON files of several rounds of the same commands into
one, as if hyperfine had made all their runs: each command's times together
and their median, and the median of each round (rounds: in order), so that
two commands can be compared round by round.

  rounds.py OUT ROUND.json...

Rounds that take turns with the commands spread a drift of the machine over
all of them, where one block of runs per command would charge it to one.
"""

import json
import statistics
import sys


def main(argv):
    out, rounds = argv[1], argv[2:]
    merged, per_round = {}, {}
    for path in rounds:
        with open(path) as f:
            for result in json.load(f)["results"]:
                merged.setdefault(result["command"], []).extend(result["times"])
                per_round.setdefault(result["command"], []).append(
                    statistics.median(result["times"]))
    results = [
        {
            "command": command,
            "times": times,
            "median": statistics.median(times),
            "mean": statistics.fmean(times),
            "min": min(times),
            "max": max(times),
            "rounds": per_round[command],
        }
        for command, times in merged.items()
    ]
    with open(out, "w") as f:
        json.dump({"results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
