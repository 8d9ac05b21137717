# Shared by the package tests: a scratch folder removed at the end, and a
# failure that names what was wrong.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
