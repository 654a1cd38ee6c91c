# quiet KEEP COMMAND...: runs COMMAND with its output held in a log. On
# success only the log's last KEEP lines are shown (0: none; "ctest": CTest's
# summary line and the tests it skipped); on failure the whole log, then the
# CI stops with the command's status. Sourced by .ci/run and .ci/windows (bash).
quiet() {
  local keep=$1 log status
  shift
  log=$(mktemp)
  if "$@" >"$log" 2>&1; then
    if [ "$keep" = ctest ]; then
      grep -E '^[0-9]+% tests passed|\(Skipped\)$' "$log" || true
    elif [ "$keep" -gt 0 ]; then
      tail -n "$keep" "$log"
    fi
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
