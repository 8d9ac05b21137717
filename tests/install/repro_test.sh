#!/bin/sh
# Build the source tree twice, as differently as a rebuild elsewhere would
# be, and check that both give the same bytes: picsift, picsift-undo and
# their .deb, and (with mingw-w64) picsift.exe, picsift-undo.exe and their zip.
#   a: a copy of the tree, in its own folder, umask 022, UTC, and the
#      commit's time given as SOURCE_DATE_EPOCH, as someone rebuilding a
#      release would;
#   b: the tree itself into build folders with longer names, umask 077,
#      UTC+14, some seconds later, and no SOURCE_DATE_EPOCH: the build takes
#      the time of the commit by itself.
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
ON) command -v "$mingw" >/dev/null || fail "$mingw is missing (tools/setup-debian --test installs it)" ;;
AUTO) command -v "$mingw" >/dev/null && windows=ON || windows=OFF ;;
OFF) ;;
*) fail "WINDOWS must be ON, OFF or AUTO: $windows" ;;
esac

# The tree as it is: in a git checkout of its own the files git knows or
# would add, otherwise everything but build folders.
a="$scratch/a"
b="$scratch/second/build-b"
epoch=""
copy="$a/tree"
mkdir -p "$copy"
if top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null) &&
  [ "$(cd "$top" && pwd -P)" = "$source" ]; then
  epoch=$(git -C "$source" log -1 --format=%ct)
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do if [ -e "$f" ]; then printf "%s\0" "$f"; fi; done' sh |
    tar -cf - --null -T -) | tar -xf - -C "$copy"
else
  (cd "$source" && tar -cf - --exclude=./build --exclude='./build[-_.]*' --exclude=./out .) |
    tar -xf - -C "$copy"
fi

# build OUT SOURCE: the native and the Windows build of SOURCE, side by
# side, each made and packed in a folder of OUT.
build() {
  out=$1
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
      fail "$out: the Windows build failed"
    }
  fi
  wait "$native" || { tail -n 30 "$out/native.log" >&2; fail "$out: the native build failed"; }
}

if [ -n "$epoch" ]; then
  (umask 022 && TZ=UTC SOURCE_DATE_EPOCH=$epoch && export TZ SOURCE_DATE_EPOCH && build "$a" "$copy")
else
  (umask 022 && TZ=UTC && export TZ && unset SOURCE_DATE_EPOCH && build "$a" "$copy")
fi
(umask 077 && TZ=LINT-14 && export TZ && unset SOURCE_DATE_EPOCH && build "$b" "$source")

deb=$(cd "$a" && echo native/picsift_*.deb)
set -- native/picsift native/picsift-undo "$deb"
if [ "$windows" = ON ]; then
  zip=$(cd "$a" && echo windows/picsift-*-win64.zip)
  set -- "$@" windows/picsift.exe windows/picsift-undo.exe "$zip"
fi
for artefact; do
  [ -f "$a/$artefact" ] || fail "build a made no $artefact"
  [ -f "$b/$artefact" ] || fail "build b made no $artefact"
  cmp "$a/$artefact" "$b/$artefact" >&2 ||
    fail "$(basename "$artefact") differs between the two builds"
done

# The packages hold the very files built, so that the digest of either
# says the same.
unpacked="$scratch/unpacked"
mkdir "$unpacked"
(cd "$unpacked" && "$cmake" -E tar xf "$a/$deb" && "$cmake" -E tar xf data.tar.gz)
for program in picsift picsift-undo; do
  cmp "$a/native/$program" "$unpacked/usr/bin/$program" >&2 ||
    fail "the package's $program is not the one built"
done
if [ "$windows" = ON ]; then
  (cd "$unpacked" && "$cmake" -E tar xf "$a/$zip")
  for program in picsift.exe picsift-undo.exe; do
    cmp "$a/windows/$program" "$unpacked/$(basename "$zip" .zip)/$program" >&2 ||
      fail "the zip's $program is not the one built"
  done
fi

# Build b found the commit's time by itself: the ar header of the .deb's
# first member has it in bytes 16 to 27.
stamp=$(dd if="$b/$deb" bs=1 skip=24 count=12 2>/dev/null | tr -d ' ')
[ -z "$epoch" ] || [ "$stamp" = "$epoch" ] || fail "the package's time is $stamp, the commit's $epoch"
echo "ok: the same bytes from both builds:$(for f; do printf ' %s' "$(basename "$f")"; done)"
