#!/usr/bin/env bash
# Start-up cost alone: `picsift ratio 1920x1080` (which digests its own
# executable on every run) against a C program that prints one line.
#   bench/startup.sh [path/to/picsift]
exec "$(dirname "$0")/run" --only startup ${1:+--tool "$1"}
