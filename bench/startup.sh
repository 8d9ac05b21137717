#!/usr/bin/env bash
# Start-up cost: `picsift ratio 1920x1080` (which digests its own executable
# on every run) against a C program that prints one line. Whole processes,
# median of many runs, with hyperfine.
#   bench/startup.sh [path/to/picsift]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/release/picsift}
[ -x "$tool" ] || { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build/release -j"$(nproc)" --target picsift >/dev/null; }
command -v hyperfine >/dev/null || { echo "bench: needs hyperfine (apt-get install hyperfine)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <stdio.h>\nint main(void) { puts("landscape, 1.78"); return 0; }\n' > "$work/oneline.c"
cc -O2 -o "$work/oneline" "$work/oneline.c"

hyperfine -N --warmup 50 --runs 1000 --export-json "$work/startup.json" \
  -n oneline "$work/oneline" -n picsift "$tool ratio 1920x1080" >/dev/null
python3 - "$work/startup.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"one-line C program: {r['oneline']*1e3:.3f} ms (median)")
print(f"picsift ratio:      {r['picsift']*1e3:.3f} ms (median)")
print(f"ratio:              {r['picsift']/r['oneline']:.2f}x")
PY
