#!/bin/sh
# Installs the build under a fresh prefix and runs the installed fpreset from
# another folder, with nothing of the build on its search paths: it must run
# there (it needs no library of the build), and the man page and the bash completion
# must be where man and bash-completion look.
set -u
cmake="$1"
build="$2"
examples="$3"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
program=$(find "$prefix" -path '*/bin/fpreset' -type f | head -1)
[ -n "$program" ] || { echo "FAIL: no bin/fpreset under the prefix"; exit 1; }
out=$(cd / && env -u LD_LIBRARY_PATH "$program" --help 2>&1) || fail "installed fpreset --help: $out"
out=$(cd / && env -u LD_LIBRARY_PATH "$program" info "$examples/session-chain.txt" 2>&1) \
  || fail "installed fpreset info: $out"
case "$out" in *"Children: 4"*) ;; *) fail "installed fpreset info printed: $out" ;; esac
[ -f "$prefix/share/man/man1/fpreset.1" ] || fail "no share/man/man1/fpreset.1"
[ -f "$prefix/share/bash-completion/completions/fpreset" ] || fail "no bash completion"
if command -v bash >/dev/null; then
  words=$(bash -c ". '$prefix/share/bash-completion/completions/fpreset'
    COMP_WORDS=(fpreset i); COMP_CWORD=1; _fpreset; printf '%s\n' \"\${COMPREPLY[@]}\"" 2>&1)
  case "$words" in *info*import*|*import*info*) ;; *) fail "completion of "i" gave: $words" ;; esac
fi
[ "$failures" -eq 0 ] || exit 1
echo "install: all checks passed"
