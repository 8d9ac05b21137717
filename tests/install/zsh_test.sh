#!/bin/sh
# zsh finds the completion script wherever the build is installed: under a
# prefix of one's own, as with --prefix /usr/local, the script is in
# share/zsh/site-functions and Tab completes in a real zsh that looks where
# Debian's zsh looks under /usr/local; for /usr, staged as the package is,
# it is in share/zsh/vendor-completions.
# Usage: zsh_test.sh CMAKE BUILD_DIR PYTHON3 COMPLETION_TEST
set -eu
cmake=$1 build=$2 python=$3 completion=$4

. "$(dirname "$0")/common.sh"
command -v zsh >/dev/null || { echo "zsh is missing (tools/setup-debian --test installs it)"; exit 77; }

# only_zsh_script ROOT DIR: of zsh's folders under ROOT, only DIR holds the
# scripts, the tool's and the undo program's.
only_zsh_script() {
  found=$(cd "$1" && find . -path '*/zsh/*' -type f | sort | paste -sd ' ')
  [ "$found" = "./$2/_picsift ./$2/_picsift-undo" ] ||
    fail "zsh's scripts under $1 are at '$found', not ./$2/_picsift and ./$2/_picsift-undo"
}

prefix="$scratch/prefix"
install_build "$prefix" "$build"
only_zsh_script "$prefix" share/zsh/site-functions

stage_build "$scratch/staged" "$build"
only_zsh_script "$scratch/staged" usr/share/zsh/vendor-completions

"$python" "$completion" --prefix "$prefix"
