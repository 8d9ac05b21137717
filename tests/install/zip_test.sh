#!/bin/sh
# Make the Windows zip from the cross build, unpack it into a scratch folder
# and check what it holds: the tool and the undo program, which run under Wine and reports the
# digest of the unpacked file, and a licence and a read-me with CRLF line
# ends, the licence being the project's own.
# Usage: zip_test.sh CPACK CMAKE WINDOWS_BUILD_DIR SOURCE_DIR VERSION WINE
set -eu
cpack=$1 cmake=$2 build=$3 source=$4 version=$5 wine=$6

. "$(dirname "$0")/common.sh"

cd "$build"
name="picsift-$version-win64"
make_package ZIP "$name.zip"
zip=$package

mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && "$cmake" -E tar xf "$zip") || fail "the zip does not unpack"
list_files "$scratch/unpacked" "$scratch/files.txt"
printf '%s\n' "./$name/LICENSE.txt" "./$name/README.txt" "./$name/picsift-undo.exe" \
  "./$name/picsift.exe" >"$scratch/want.txt"
diff "$scratch/want.txt" "$scratch/files.txt" >&2 || fail "the zip's files (< wanted, > found)"
dir="$scratch/unpacked/$name"

cr=$(printf '\r')
for f in LICENSE.txt README.txt; do
  [ -s "$dir/$f" ] || fail "$f is empty"
  ! grep -q -v "$cr\$" "$dir/$f" || fail "$f has a line without CRLF: $(grep -n -v "$cr\$" "$dir/$f" | head -n 1)"
  ! grep -q "$cr." "$dir/$f" || fail "$f has a carriage return inside a line"
  [ "$(tail -c 1 "$dir/$f" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "$f does not end with a line end"
done
tr -d '\r' <"$dir/LICENSE.txt" | cmp -s - "$source/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"
for text in "picsift $version" "picsift list -s -r -o -t -m" "picsift identify" "PATH" "picsift-undo"; do
  grep -qF "$text" "$dir/README.txt" || fail "README.txt lacks \"$text\""
done

check_version "$dir/picsift.exe" "$wine"
check_version "$dir/picsift-undo.exe" "$wine"
echo "ok: $name.zip"
