# Sourced by scripts/test: `step NAME COMMAND...` runs one step and keeps its
# wall-clock, user and system time; when the script ends, however it ends, the
# steps are summed up one line each, so a slow step shows in every log.
STEP_LINES=()
STEP_TIMES=$(mktemp)

step() {
  local name=$1
  shift
  local status=0
  local TIMEFORMAT='%R %U %S'
  # The step's own error output goes on to standard error (descriptor 3);
  # only the timing line lands in the file.
  { time { "$@" 2>&3 || status=$?; } ; } 3>&2 2>"$STEP_TIMES"
  local wall user system
  read -r wall user system < "$STEP_TIMES"
  STEP_LINES+=("$(printf '%-42s %8.1f s wall %8.1f s user %7.1f s system%s' \
    "$name" "$wall" "$user" "$system" "$([ $status -eq 0 ] || echo "  FAILED ($status)")")")
  return $status
}

print_step_summary() {
  local status=$?
  rm -f "$STEP_TIMES"
  [ ${#STEP_LINES[@]} -gt 0 ] || return $status
  echo
  echo "Time of each step:"
  printf '  %s\n' "${STEP_LINES[@]}"
  return $status
}
trap print_step_summary EXIT
