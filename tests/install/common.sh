# Shared by the package tests: a scratch folder removed at the end, a
# failure that names what was wrong, and the steps that several tests take.
# The steps read $cpack, $cmake and $version from the test.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# make_package GENERATOR FILE [UMASK]: run cpack in the current build folder
# (under UMASK when given) into $scratch/out, which must then hold FILE;
# $package is its path.
make_package() {
  if ! (if [ -n "${3:-}" ]; then umask "$3"; fi && "$cpack" -G "$1" -B "$scratch/out") \
    >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not make $2"
  fi
  package="$scratch/out/$2"
  [ -f "$package" ] || fail "no $2; made: $(ls "$scratch/out")"
}

# install_build PREFIX BUILD_DIR [OPTION...]: cmake --install into PREFIX.
install_build() {
  prefix_dir=$1 build_dir=$2
  shift 2
  "$cmake" --install "$build_dir" --prefix "$prefix_dir" "$@" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install of $build_dir failed"; }
}

# stage_build ROOT BUILD_DIR [OPTION...]: cmake --install for the prefix
# /usr staged under ROOT, as a package is made.
stage_build() {
  root_dir=$1 build_dir=$2
  shift 2
  DESTDIR=$root_dir "$cmake" --install "$build_dir" --prefix /usr "$@" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install of $build_dir into $root_dir failed"; }
}

# list_files DIR OUT: the files below DIR, as sorted "./" paths, into OUT.
list_files() {
  (cd "$1" && find . ! -type d | sort) >"$2"
}

# check_version BINARY [LAUNCHER...]: --version of the binary, run by the
# launcher where one is given, succeeds with nothing on standard output, and
# names $version and the digest of the binary file itself. The title names
# the program: picsift, or picsift-undo.
check_version() {
  binary=$1
  shift
  title=picsift
  case $(basename "$binary") in picsift-undo*) title=picsift-undo ;; esac
  status=0
  "$@" "$binary" --version >"$scratch/out.txt" 2>"$scratch/err.txt" || status=$?
  [ "$status" -eq 0 ] || fail "--version ended with status $status: $(cat "$scratch/err.txt")"
  [ ! -s "$scratch/out.txt" ] || fail "--version wrote on standard output"
  [ "$(head -n 1 "$scratch/err.txt")" = "$title v$version" ] ||
    fail "--version printed: $(cat "$scratch/err.txt")"
  digest=$(sha256sum "$binary" | cut -d ' ' -f 1)
  grep -qx " SHA256: $digest" "$scratch/err.txt" ||
    fail "the version text lacks the digest $digest: $(cat "$scratch/err.txt")"
}
