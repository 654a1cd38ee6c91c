# quiet KEEP COMMAND...: runs COMMAND with its output held in a log. On
# success only the log's last KEEP lines are shown (0: none); on failure the
# whole log, then the CI stops with the command's status. Sourced by .ci/run
# and .ci/windows (bash).
quiet() {
  local keep=$1 log status
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    [ "$keep" -gt 0 ] && tail -n "$keep" "$log"
    rm -f "$log"
    return 0
  else
    status=$?
  fi
  echo "!! failed with status $status: $*"
  cat "$log"
  rm -f "$log"
  exit "$status"
}
