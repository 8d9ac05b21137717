#!/bin/sh
# Check the arm64 package against the native build: its binary is linked
# statically and the package depends on nothing; it holds the same files,
# all but the binary byte for byte (the manual page and the completions were
# made by the arm64 binary under the emulator); and its binary, unpacked and
# run under the emulator, prints what the native one prints over the demo
# folder.
# Usage: arm64_test.sh CPACK CMAKE ARM64_BUILD NATIVE_BINARY VERSION OBJDUMP EMULATOR SOURCE_DIR
set -eu
cpack=$1 cmake=$2 build=$3 native=$4 version=$5 objdump=$6 emulator=$7 source=$8

. "$(dirname "$0")/common.sh"

cd "$build"
make_package DEB "picsift_${version}_arm64.deb"
deb=$package
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin/picsift"

file_header=$("$objdump" -f "$bin")
printf '%s\n' "$file_header" | grep -q 'architecture: aarch64' || fail "the binary is not for aarch64"
# Everything is linked in: no library and no loader to ask for, and still a
# position-independent executable.
headers=$("$objdump" -p "$bin")
needed=$(printf '%s\n' "$headers" | awk '$1 == "NEEDED" { print $2 }' | paste -sd ' ')
[ -z "$needed" ] || fail "the binary needs $needed"
! printf '%s\n' "$headers" | grep -q '^ *INTERP ' || fail "the binary asks for a loader"
printf '%s\n' "$file_header" | grep -q DYNAMIC || fail "the binary is not position-independent"
depends=$(dpkg-deb -f "$deb" Depends)
[ -z "$depends" ] || fail "Depends is '$depends', for a binary that needs nothing"

# The native build's files, from its install; the binaries differ.
prefix="$scratch/native/usr"
stage_build "$scratch/native" "$(dirname "$native")"
list_files "$root/usr" "$scratch/arm64-files.txt"
list_files "$prefix" "$scratch/native-files.txt"
diff "$scratch/arm64-files.txt" "$scratch/native-files.txt" >&2 ||
  fail "the arm64 package and the native install hold different files (< arm64, > native)"
while read -r f; do
  case $f in ./bin/*) continue ;; esac
  cmp -s "$root/usr/$f" "$prefix/$f" ||
    fail "$f differs between the arm64 package and the native build"
done <"$scratch/arm64-files.txt"

# No file of the demo folder fits more than one content type, so nothing in
# these outputs is drawn at random: they must match byte for byte. Each
# binary works on a copy of its own, since split makes folders.
outputs() {
  dir=$1
  shift
  cp -R "$source/demo" "$dir"
  set -f  # the pattern reaches the tool unexpanded
  for words in "list -s -r -o -t -m" "list -c -a -s -r -o -t -m" "identify -m *" "fixext -a" \
    "split -o orientation" "split -o 1.78" "ratio" "ratio 1080x1920" "--help-long"; do
    echo "== $words"
    # shellcheck disable=SC2086
    (cd "$dir" && { "$@" $words 2>&1 && echo "status 0" || echo "status $?"; })
  done
  set +f
}
outputs "$scratch/demo-native" "$native" >"$scratch/native.txt"
# shellcheck disable=SC2086
outputs "$scratch/demo-arm64" $emulator "$bin" >"$scratch/arm64.txt"
diff "$scratch/native.txt" "$scratch/arm64.txt" >&2 ||
  fail "the arm64 binary prints differently over the demo folder (< native, > arm64)"
echo "ok: $(basename "$deb"): static, no Depends, the native build's files, the same output"
