#!/usr/bin/env bash
# Reads and time of `picsift list -s` over damaged JPEG files that make the
# marker walk go through the whole file: the start of image followed by
# 8 MiB of fill bytes, by 8 MiB of restart markers, and by 8 MiB of fill
# bytes and then a frame header (which must measure 640x480). A small valid
# JPEG shows what a run costs without the walk.
#
#   bench/jpeg_walk.sh [path/to/picsift]
#
# Without a path it times a Release build in build/release, configured and
# brought up to date first. Counts the read calls of the whole process with
# strace and takes the median time with hyperfine; either is skipped with a
# note when missing (without hyperfine, one run is timed). Needs python3.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "jpeg_walk: $*" >&2; }
has() { command -v "$1" >/dev/null 2>&1; }

case "${1:-}" in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
has python3 || { say "needs python3"; exit 2; }

tool=${1:-}
if [ -z "$tool" ]; then
  say "building the Release tool in build/release"
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DPICSIFT_TESTS=OFF -DPICSIFT_WINDOWS_BUILD=OFF >/dev/null
  cmake --build "$root/build/release" -j6 --target picsift >/dev/null
  tool="$root/build/release/picsift"
fi
[ -x "$tool" ] || { say "no executable at $tool"; exit 2; }
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")

work=$(mktemp -d "${TMPDIR:-/tmp}/picsift-jpeg-walk.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'EOF'
import os, struct, sys

folder = sys.argv[1]
mib8 = 8 * 1024 * 1024
soi = b"\xff\xd8"
frame = b"\xff\xc0" + struct.pack(">HBHH", 17, 8, 480, 640) + b"\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
restarts = bytes(b for n in range(8) for b in (0xFF, 0xD0 + n))
files = {
    "fill.jpg": soi + b"\xff" * mib8,
    "restart.jpg": soi + restarts * (mib8 // len(restarts)),
    "fill-frame.jpg": soi + b"\xff" * mib8 + frame + b"\xff\xd9",
    "small.jpg": soi + frame + b"\xff\xd9",
}
for name, data in files.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
EOF

has strace || say "strace is missing: no read counts"
has hyperfine || say "hyperfine is missing: one timed run per file"

# Print the read calls of one run of list -s on file, or "-".
reads() {
  has strace || { echo "-"; return; }
  (cd "$work" && strace -f -c -e trace=read -o "$work/strace.txt" "$tool" list -s "$1" >/dev/null)
  awk '$NF == "read" { print $4 }' "$work/strace.txt"
}

# Print the median time of list -s on file in milliseconds.
millis() {
  if has hyperfine; then
    (cd "$work" && hyperfine -N --warmup 1 --min-runs 3 --max-runs 20 \
      --export-json "$work/time.json" "$tool list -s $1" >/dev/null 2>&1)
    python3 -c 'import json, sys
print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$work/time.json"
  else
    local start end
    start=$(date +%s%N)
    (cd "$work" && "$tool" list -s "$1" >/dev/null)
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
  fi
}

echo "tool: $tool"
printf '%-16s %-9s %8s %12s\n' file size reads "median ms"
for file in small.jpg fill.jpg restart.jpg fill-frame.jpg; do
  size=$(cd "$work" && "$tool" list -c -s "$file" | sed -n 's/.*Size: \([0-9x]*\).*/\1/p')
  printf '%-16s %-9s %8s %12s\n' "$file" "$size" "$(reads "$file")" "$(millis "$file")"
done
