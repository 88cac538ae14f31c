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
  STEP_LINES+=("$(step_line "$name" "$wall" "$user" "$system" "$status")")
  return $status
}

# One line of the summary: name, times and, when it failed, the status.
step_line() {
  printf '%-62s %8.1f s wall %8.1f s user %7.1f s system%s' \
    "$1" "$2" "$3" "$4" "$([ "$5" -eq 0 ] || echo "  FAILED ($5)")"
}

# `queue_step [--long] NAME COMMAND...` queues a step; `run_queued_steps`
# runs the queued steps side by side, as many at a time as the machine has
# cores (most sanitizer runs keep one core busy), each one's output kept in
# a file and printed whole once all have ended: in queue order, the failed
# ones last (where the end of a log shows them). The steps marked --long
# start before the others, so that the run does not end with one long step
# alone on its core while the others stand idle. The steps' lines join the
# summary as `step`'s do; the status is that of the first failure.
QUEUED_NAMES=()
QUEUED_COMMANDS=()
QUEUED_LONG=()

queue_step() {
  local long=0
  if [ "$1" = --long ]; then long=1; shift; fi
  QUEUED_NAMES+=("$1")
  QUEUED_LONG+=("$long")
  shift
  QUEUED_COMMANDS+=("$(printf '%q ' "$@")")
}

# The indexes of the queued steps in the order they start: the long ones
# first, each group in queue order.
queued_start_order() {
  local i
  for i in "${!QUEUED_NAMES[@]}"; do [ "${QUEUED_LONG[$i]}" -eq 1 ] && echo "$i"; done
  for i in "${!QUEUED_NAMES[@]}"; do [ "${QUEUED_LONG[$i]}" -eq 0 ] && echo "$i"; done
  return 0
}

run_queued_steps() {
  local dir status=0 i
  dir=$(mktemp -d)
  local slots
  slots=$(nproc)
  for i in $(queued_start_order); do
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n || true; done
    (
      TIMEFORMAT='%R %U %S'
      result=0
      { time { eval "${QUEUED_COMMANDS[$i]}" >"$dir/$i.log" 2>&1 || result=$?; } ; } 2>"$dir/$i.time"
      echo "$result" >"$dir/$i.status"
    ) &
  done
  wait
  local failed=()
  for i in "${!QUEUED_NAMES[@]}"; do
    local wall user system result
    read -r wall user system < "$dir/$i.time"
    read -r result < "$dir/$i.status"
    STEP_LINES+=("$(step_line "${QUEUED_NAMES[$i]} (side by side)" "$wall" "$user" "$system" "$result")")
    if [ "$result" -ne 0 ]; then
      failed+=("$i")
      [ "$status" -ne 0 ] || status=$result
    else
      echo "== ${QUEUED_NAMES[$i]}"
      cat "$dir/$i.log"
    fi
  done
  for i in "${failed[@]}"; do
    echo "== ${QUEUED_NAMES[$i]} (failed)"
    cat "$dir/$i.log"
  done
  rm -rf "$dir"
  QUEUED_NAMES=()
  QUEUED_COMMANDS=()
  QUEUED_LONG=()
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
