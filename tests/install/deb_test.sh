#!/bin/sh
# Make the Debian package from a build folder, check it with lintian, unpack
# it into a scratch root and check what it installs: the tool runs, and the
# manual page, the completions and the documents sit where man,
# bash-completion, zsh and Debian look for them. Then install the build for
# /usr, staged in a scratch folder: it must give the same files, and man must
# render the page.
# A cross build's package names its ARCH, and its tool runs under EMULATOR.
# Usage: deb_test.sh CPACK CMAKE BUILD_DIR VERSION [ARCH EMULATOR]
set -eu
cpack=$1 cmake=$2 build=$3 version=$4
arch=${5:-$(dpkg --print-architecture)} emulator=${6:-}

. "$(dirname "$0")/common.sh"
for tool in lintian man; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/setup-debian --test installs it)"
done

cd "$build"
# A strict umask must not leak into the package's modes.
make_package DEB "picsift_${version}_${arch}.deb" 077
deb=$package

[ "$(dpkg-deb -f "$deb" Package)" = picsift ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "package architecture"

# The package names the sources of the libraries linked into its binary,
# each with the version installed here, which the build linked: the C
# library, the compiler's runtime, Nettle and liburing. For arm64 these come
# from the cross toolchain's packages and from the libraries unpacked for the
# build.
# A sanitized build links dynamically: its package depends on the libraries
# instead and holds none of them.
built_using=$(dpkg-deb -f "$deb" Built-Using)
if [ -n "$(dpkg-deb -f "$deb" Depends)" ]; then
  [ -z "$built_using" ] || fail "Built-Using '$built_using' for a binary linked dynamically"
else
  entry='[a-z0-9][a-z0-9.+-]* (= [^,()]*)'
  printf '%s\n' "$built_using" | grep -qx "$entry\(, $entry\)*" ||
    fail "Built-Using is no list of sources with versions: '$built_using'"
  want() {
    case ", $built_using, " in
    *", $1, "*) ;;
    *) fail "Built-Using lacks $1 ($2): '$built_using'" ;;
    esac
  }
  # The compiler's major version names its runtime's package.
  gcc=$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\([0-9]*\)\..*/\1/p' CMakeFiles/*/CMakeCXXCompiler.cmake)
  [ -n "$gcc" ] || fail "no compiler version in $build/CMakeFiles"
  if [ "$arch" = "$(dpkg --print-architecture)" ]; then
    packages="libc6-dev libstdc++-$gcc-dev nettle-dev liburing-dev"
  else
    packages="libc6-dev-$arch-cross libstdc++-$gcc-dev-$arch-cross"
    deps=$(sed -n 's/^PICSIFT_ARM64_DEPS:[A-Z]*=//p' CMakeCache.txt)
    for unpacked in nettle-dev liburing-dev; do
      source=$(awk -v p="$unpacked" '$1 == p { print $4 " (= " $5 ")" }' "$deps/packages.txt")
      [ -n "$source" ] || fail "$deps/packages.txt names no $unpacked with its source"
      want "$source" "the source of $unpacked, unpacked for $arch"
    done
  fi
  for p in $packages; do
    source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$p") || fail "$p is not installed"
    want "$source" "the source of $p"
  done
fi

# Informational and pedantic tags are shown but do not fail the test.
if ! lintian --fail-on error,warning --display-info --pedantic "$deb" >"$scratch/lintian.txt" 2>&1; then
  cat "$scratch/lintian.txt" >&2
  fail "lintian found errors or warnings"
fi
grep -v '^running with root privileges' "$scratch/lintian.txt" >&2 || true

# Every entry belongs to root, and modes are the usual ones.
dpkg-deb -c "$deb" | awk '
  $2 != "root/root" { print "owner " $2 ": " $6; bad = 1 }
  /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6; bad = 1 }
  /^-/ && $1 != ($6 ~ /^\.\/usr\/bin\// ? "-rwxr-xr-x" : "-rw-r--r--") {
    print "mode " $1 ": " $6; bad = 1
  }
  END { exit bad }' >&2 || fail "owners or modes in the package"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
man=usr/share/man/man1/picsift.1.gz
doc=usr/share/doc/picsift
undo_man=usr/share/man/man1/picsift-undo.1.gz
for f in usr/bin/picsift "$man" usr/share/bash-completion/completions/picsift \
  usr/share/zsh/vendor-completions/_picsift "$doc/copyright" "$doc/changelog.gz" \
  usr/bin/picsift-undo "$undo_man" usr/share/bash-completion/completions/picsift-undo \
  usr/share/zsh/vendor-completions/_picsift-undo; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
[ -x "$root/usr/bin/picsift" ] || fail "the binary is not executable"
[ -x "$root/usr/bin/picsift-undo" ] || fail "the undo program is not executable"

# shellcheck disable=SC2086  # without an emulator, no word at all
check_version "$root/usr/bin/picsift" $emulator
notice=" Copyright (c) 2026 the picsift developers. MIT licence."
grep -qxF "$notice" "$scratch/err.txt" || fail "the version text lacks the licence notice"

[ "$(gzip -dc "$root/$man" | head -n 1)" = '.TH picsift 1 "picsift v'"$version"'" ""' ] ||
  fail "man page title: $(gzip -dc "$root/$man" | head -n 1)"
grep -qx 'complete -o default -F _picsift_bash_autocomplete picsift' \
  "$root/usr/share/bash-completion/completions/picsift" || fail "bash completion"
[ "$(head -n 1 "$root/usr/share/zsh/vendor-completions/_picsift")" = '#compdef picsift' ] ||
  fail "zsh completion"
grep -qx 'complete -o default -F _picsift-undo_bash_autocomplete picsift-undo' \
  "$root/usr/share/bash-completion/completions/picsift-undo" || fail "the undo program's bash completion"
[ "$(head -n 1 "$root/usr/share/zsh/vendor-completions/_picsift-undo")" = '#compdef picsift-undo' ] ||
  fail "the undo program's zsh completion"
# The undo program runs from the package: an empty record undoes nothing.
# shellcheck disable=SC2086
[ -z "$($emulator "$root/usr/bin/picsift-undo" </dev/null)" ] || fail "the undo program over no record"
grep -q '^License: Expat$' "$root/$doc/copyright" || fail "copyright names no licence"
gzip -dc "$root/$doc/changelog.gz" | head -n 1 | grep -q "^picsift ($version) " ||
  fail "the changelog's newest entry is not for $version"

# The same files, bytes and modes from cmake --install for /usr, staged as
# the package is; the package's binary is stripped, which changes nothing in
# a Release build.
prefix="$scratch/staged/usr"
stage_build "$scratch/staged" . --strip
list_files "$root/usr" "$scratch/deb-files.txt"
list_files "$prefix" "$scratch/prefix-files.txt"
diff "$scratch/deb-files.txt" "$scratch/prefix-files.txt" >&2 ||
  fail "cmake --install and the package give different files (< package, > prefix)"
while read -r f; do
  cmp -s "$root/usr/$f" "$prefix/$f" || fail "$f differs between the package and the prefix"
  [ "$(stat -c %a "$root/usr/$f")" = "$(stat -c %a "$prefix/$f")" ] || fail "$f: mode differs"
done <"$scratch/deb-files.txt"

# man renders the installed page without a warning, with its whatis line
# and the licence notice.
LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/picsift.1.gz" \
  >"$scratch/man.txt" 2>"$scratch/man-err.txt" || fail "man -l failed: $(cat "$scratch/man-err.txt")"
[ ! -s "$scratch/man-err.txt" ] || fail "man -l warned: $(cat "$scratch/man-err.txt")"
grep -q '^ *picsift  *- inspect image files' "$scratch/man.txt" || fail "man -l: no NAME line"
grep -qF "${notice# }" "$scratch/man.txt" || fail "man -l: no licence notice"
# The installed page describes the tool, its exit statuses and its use in
# scripts, which the tool's own --help-man leaves out.
grep -A1 '^DESCRIPTION$' "$scratch/man.txt" | grep -q '^ *picsift looks inside image files' ||
  fail "man -l: an empty DESCRIPTION"
for section in "EXIT STATUS" SCRIPTING; do
  grep -qx "$section" "$scratch/man.txt" || fail "man -l: no $section section"
done
grep -q '^ *2 *A  *malformed pattern' "$scratch/man.txt" || fail "man -l: no status 2"
# The undo program's page, whole as it prints it.
LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/picsift-undo.1.gz" \
  >"$scratch/undo-man.txt" 2>"$scratch/man-err.txt" || fail "man -l picsift-undo failed: $(cat "$scratch/man-err.txt")"
[ ! -s "$scratch/man-err.txt" ] || fail "man -l picsift-undo warned: $(cat "$scratch/man-err.txt")"
grep -q '^ *picsift-undo  *- put back the files' "$scratch/undo-man.txt" ||
  fail "man -l picsift-undo: no NAME line"
for section in "WHAT THE RECORD CANNOT SAY" "EXIT STATUS"; do
  grep -qx "$section" "$scratch/undo-man.txt" || fail "man -l picsift-undo: no $section section"
done
echo "ok: $(basename "$deb"), and the same files from cmake --install"
