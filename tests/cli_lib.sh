# What every tests/cli*_test.sh script starts with, sourced after `set -u`:
# the fpreset binary and the examples folder from the arguments, a scratch
# folder removed at exit, and the checks that count failures.
fpreset="$1"
examples="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() {  # expect_in TEXT PATTERN WHAT
  printf '%s' "$1" | grep -q -- "$2" || fail "$3: expected '$2' in: $1"
}
