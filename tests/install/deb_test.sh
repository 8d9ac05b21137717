#!/bin/sh
# Make the Debian package from a build folder, unpack it into a scratch root
# and check what it installs: the tool runs, and the manual page and the
# completions sit where man, bash-completion and zsh look for them.
# Usage: deb_test.sh CPACK BUILD_DIR VERSION
set -eu
cpack=$1
build=$2
version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cd "$build"
if ! "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack could not make the package"
fi
deb="$scratch/out/picsift_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb; made: $(ls "$scratch/out")"

[ "$(dpkg-deb -f "$deb" Package)" = picsift ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/picsift usr/share/man/man1/picsift.1 \
  usr/share/bash-completion/completions/picsift usr/share/zsh/vendor-completions/_picsift; do
  [ -s "$root/$f" ] || fail "$f is missing or empty"
done
[ -x "$root/usr/bin/picsift" ] || fail "the binary is not executable"

status=0
"$root/usr/bin/picsift" --version >"$scratch/out.txt" 2>"$scratch/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "--version ended with status $status"
[ ! -s "$scratch/out.txt" ] || fail "--version wrote on standard output"
[ "$(head -n 1 "$scratch/err.txt")" = "picsift v$version" ] ||
  fail "--version printed: $(cat "$scratch/err.txt")"
# The digest in the version text is that of the unpacked file itself.
digest=$(sha256sum "$root/usr/bin/picsift" | cut -d ' ' -f 1)
grep -qx " SHA256: $digest" "$scratch/err.txt" || fail "the version text lacks the digest $digest"

[ "$(head -n 1 "$root/usr/share/man/man1/picsift.1")" = '.TH picsift 1 "picsift v'"$version"'" ""' ] ||
  fail "man page title: $(head -n 1 "$root/usr/share/man/man1/picsift.1")"
grep -qx 'complete -o default -F _picsift_bash_autocomplete picsift' \
  "$root/usr/share/bash-completion/completions/picsift" || fail "bash completion"
[ "$(head -n 1 "$root/usr/share/zsh/vendor-completions/_picsift")" = '#compdef picsift' ] ||
  fail "zsh completion"
echo "ok: $(basename "$deb")"
