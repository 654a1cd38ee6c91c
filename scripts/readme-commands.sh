#!/bin/sh
# Runs the commands of README.md as a reader pastes them, so that none of
# them fails as written: every "$ " example line (a line ending with "\"
# goes on with the next), in a scratch folder holding a copy of examples/
# and chain.txt, with the built fpreset on PATH; then the install and the
# pkg-config build of "Build, install, link", with its /opt/freqpreset
# prefix moved to a scratch folder and host.c a host of the tests.
# Usage: sh scripts/readme-commands.sh [BUILD_DIR]   (default: build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cp -R "$root/examples" "$work/examples"
cp "$root/examples/session-chain.txt" "$work/chain.txt"
PATH="$build/cli:$PATH"
export PATH

# The example lines, one command a line, each with the error the README
# shows after it ("fpreset: ..."), if any: such a command must fail with it.
awk '
  function flush() { if (cmd != "") print cmd "\t" err; cmd = ""; err = "" }
  /^ +\$ / { flush(); cmd = $0; sub(/^ +\$ /, "", cmd)
             while (cmd ~ /\\$/ && (getline more) > 0) { sub(/\\$/, "", cmd); sub(/^ +/, "", more); cmd = cmd more }
             next }
  cmd != "" && err == "" && /^ +fpreset: / { err = $0; sub(/^ +/, "", err); flush(); next }
  { flush() }
  END { flush() }
' "$root/README.md" >"$work/commands"
[ -s "$work/commands" ] || { echo "FAIL: no example commands found in README.md"; exit 1; }
tab=$(printf '\t')
while IFS="$tab" read -r cmd err; do
  (cd "$work" && sh -c "$cmd") >"$work/out" 2>&1
  status=$?
  if [ -n "$err" ]; then
    if [ "$status" -eq 0 ] || ! grep -q -F -- "$err" "$work/out"; then
      echo "FAIL ($status): $cmd: expected it to fail with: $err"
      cat "$work/out"
      failures=$((failures + 1))
    fi
    continue
  fi
  # check and diff report what they find with exit status 1; that is their answer, not a failure.
  case "$cmd" in "fpreset check "*|"fpreset diff "*) [ "$status" -le 1 ] && status=0 ;; esac
  if [ "$status" -ne 0 ]; then
    echo "FAIL ($status): $cmd"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done <"$work/commands"

# "Build, install, link": the install and pkg-config commands as written,
# the prefix moved.
prefix="$work/prefix"
sed -n '/^## Build, install, link/,/^## /p' "$root/README.md" | grep -E '^    (cmake --install|export PKG_CONFIG_PATH|cc )' \
  | sed -e "s|/opt/freqpreset|$prefix|g" -e "s|cmake --install build|cmake --install '$build'|" \
        -e "s|host\.c|'$root/tests/host/host_smoke.c'|" >"$work/install"
[ "$(wc -l <"$work/install")" -ge 3 ] || { echo "FAIL: the install commands are not in README.md"; cat "$work/install"; exit 1; }
if ! (cd "$work" && sh -e "$work/install") >"$work/out" 2>&1; then
  echo "FAIL: the install and pkg-config commands:"
  cat "$work/install" "$work/out"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures README command(s) failed"; exit 1; }
echo "README commands: $(wc -l <"$work/commands") examples and the install all work as written"
