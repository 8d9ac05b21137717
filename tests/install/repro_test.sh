#!/bin/sh
# Build the source tree twice, as differently as a rebuild elsewhere would
# be, and check that both give the same bytes: picsift and its .deb, and
# (with mingw-w64) picsift.exe and its zip.
#   a: a copy of the tree, in its own folder, umask 022, UTC, and the
#      commit's time given as SOURCE_DATE_EPOCH, as someone rebuilding a
#      release would;
#   b: the tree itself into other build folders, umask 077, UTC+14, some
#      seconds later, and no SOURCE_DATE_EPOCH: the build takes the time of
#      the commit by itself.
# Only the tool and the packages are built (Release, no tests). The tree
# is taken as it is, with changes not yet committed.
# Usage: repro_test.sh CMAKE CPACK SOURCE_DIR WINDOWS
#   WINDOWS: ON (the Windows half is required), OFF, or AUTO (when
#   mingw-w64 is there).
set -eu
cmake=$1
cpack=$2
source=$(cd "$3" && pwd -P)
windows=$4

. "$(dirname "$0")/common.sh"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

mingw=x86_64-w64-mingw32-g++-posix
case $windows in
ON) command -v "$mingw" >/dev/null || fail "$mingw is missing (tools/setup-debian installs it)" ;;
AUTO) command -v "$mingw" >/dev/null && windows=ON || windows=OFF ;;
OFF) ;;
*) fail "WINDOWS must be ON, OFF or AUTO: $windows" ;;
esac

# The tree as it is: in a git checkout of its own the files git knows or
# would add, otherwise everything but build folders.
epoch=""
copy="$scratch/a/tree"
mkdir -p "$copy"
if top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) &&
  [ "$(cd "$top" && pwd -P)" = "$source" ]; then
  epoch=$(git -C "$source" log -1 --format=%ct)
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar -cf - --null -T -) | tar -xf - -C "$copy"
else
  (cd "$source" && tar -cf - --exclude=./build --exclude='./build[-_.]*' --exclude=./out .) |
    tar -xf - -C "$copy"
fi

# build NAME SOURCE: the native and the Windows build of SOURCE, side by
# side, each made and packed into $scratch/NAME.
build() {
  out="$scratch/$1"
  mkdir -p "$out"
  (
    "$cmake" -S "$2" -B "$out/native" -DCMAKE_BUILD_TYPE=Release -DPICSIFT_TESTS=OFF \
      -DPICSIFT_WINDOWS_BUILD=OFF &&
      "$cmake" --build "$out/native" -j"$jobs" &&
      (cd "$out/native" && "$cpack" -G DEB)
  ) >"$out/native.log" 2>&1 &
  native=$!
  if [ "$windows" = ON ]; then
    (
      "$cmake" -S "$2" -B "$out/windows" -DCMAKE_BUILD_TYPE=Release -DPICSIFT_TESTS=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$2/toolchains/mingw-w64-x86_64.cmake" &&
        "$cmake" --build "$out/windows" -j"$jobs" &&
        (cd "$out/windows" && "$cpack" -G ZIP)
    ) >"$out/windows.log" 2>&1 || {
      tail -n 30 "$out/windows.log" >&2
      wait "$native" || true
      fail "build $1: the Windows build failed"
    }
  fi
  wait "$native" || { tail -n 30 "$out/native.log" >&2; fail "build $1: the native build failed"; }
}

if [ -n "$epoch" ]; then
  (umask 022 && TZ=UTC SOURCE_DATE_EPOCH=$epoch && export TZ SOURCE_DATE_EPOCH && build a "$copy")
else
  (umask 022 && TZ=UTC && export TZ && unset SOURCE_DATE_EPOCH && build a "$copy")
fi
(umask 077 && TZ=LINT-14 && export TZ && unset SOURCE_DATE_EPOCH && build b "$source")

set -- native/picsift native/picsift_*.deb
[ "$windows" = ON ] && set -- "$@" windows/picsift.exe windows/picsift-*-win64.zip
names=""
for artefact; do
  a=$(cd "$scratch/a" && echo $artefact)
  [ -f "$scratch/a/$a" ] || fail "build a made no $artefact"
  [ -f "$scratch/b/$a" ] || fail "build b made no $a"
  cmp "$scratch/a/$a" "$scratch/b/$a" >&2 || fail "$(basename "$a") differs between the two builds"
  names="$names $(basename "$a")"
done

# The members of the .deb carry the time of the commit: the ar header of
# the first, debian-binary, has it in bytes 16 to 27.
deb=$(cd "$scratch/b" && echo native/picsift_*.deb)
stamp=$(dd if="$scratch/b/$deb" bs=1 skip=24 count=12 2>/dev/null | tr -d ' ')
[ -z "$epoch" ] || [ "$stamp" = "$epoch" ] || fail "the package's time is $stamp, the commit's $epoch"
echo "ok: the same bytes from both builds:$names"
