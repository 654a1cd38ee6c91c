# Shared start of the fpreset end-to-end scripts, sourced with the script's
# own arguments (the fpreset binary and the examples folder): a scratch
# directory removed at exit, a failure count and the checks.
set -u
fpreset="$1"
examples="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_json() {  # expect_json TEXT PYTHON-EXPRESSION-OVER-d WHAT
  printf '%s' "$1" | python3 -c "import json,sys; d=json.load(sys.stdin); sys.exit(0 if ($2) else 1)" \
    || fail "$3: JSON not valid or '$2' false in: $1"
}
expect_in() {  # expect_in TEXT PATTERN WHAT
  printf '%s' "$1" | grep -q -- "$2" || fail "$3: expected '$2' in: $1"
}
