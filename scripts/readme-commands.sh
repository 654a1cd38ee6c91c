#!/bin/sh
# Runs the commands of README.md as a reader pastes them, so that none of
# them fails as written: every "$ " example line (a line ending with "\"
# goes on with the next), in a scratch folder holding a copy of examples/
# and chain.txt (a git repository), with the built fpreset on PATH; then the commands of
# "Build, install, link", with its /opt/freqpreset prefix moved to a scratch
# folder and host.c a host of the tests.
# Usage: sh scripts/readme-commands.sh [BUILD_DIR]   (default: build)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The scratch folder is a git repository of its own, for the README's git
# setup of fpreset show as a diff filter.
git init -q "$work" || exit 1
cp -R "$root/examples" "$work/examples"
cp "$root/examples/session-chain.txt" "$work/chain.txt"
PATH="$build/cli:$PATH"
export PATH

# The example lines, one command a line, each with the message the README
# shows after it ("fpreset: ..."), if any: the command must print it, and
# fail unless it is a warning ("fpreset: warning: ...").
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
    case "$err" in "fpreset: warning: "*) warning=1 ;; *) warning=0 ;; esac
    if ! grep -q -F -- "$err" "$work/out" || { [ "$warning" -eq 0 ] && [ "$status" -eq 0 ]; } \
       || { [ "$warning" -eq 1 ] && [ "$status" -ne 0 ]; }; then
      echo "FAIL ($status): $cmd: expected it to print: $err"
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

# "Build, install, link": its command lines as written, in the source folder,
# with the build folder the one given, the /opt/freqpreset prefix moved to a
# scratch folder, and host.c a host of the tests; then the host must run.
prefix="$work/prefix"
sed -n '/^## Build, install, link/,/^## /p' "$root/README.md" | grep -E '^    [^ ]' | sed -e 's/^    //' \
  -e "s|/opt/freqpreset|$prefix|g" -e "s|-B build|-B '$build'|g" -e "s|--build build|--build '$build'|g" \
  -e "s|--install build|--install '$build'|g" -e "s|host\.c|'$root/tests/host/host_smoke.c'|g" \
  -e "s|-o host|-o '$work/host'|g" >"$work/install"
grep -q 'pkg-config' "$work/install" || { echo "FAIL: no pkg-config command in README.md"; exit 1; }
if ! (cd "$root" && sh -e "$work/install") >"$work/out" 2>&1; then
  echo "FAIL: the commands of \"Build, install, link\":"
  cat "$work/install" "$work/out"
  failures=$((failures + 1))
elif ! "$work/host" "$root/examples/session-chain.txt" "$work/host-out.txt" >"$work/out" 2>&1; then
  echo "FAIL: the host built with pkg-config does not run:"
  cat "$work/out"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures README command(s) failed"; exit 1; }
echo "README commands: $(wc -l <"$work/commands") examples and the install all work as written"
