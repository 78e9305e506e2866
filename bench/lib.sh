# Shared pieces of the hand-run comparison scripts (sourced, not run): the
# folders of a run, the list of timed commands, running them alternately,
# their medians, and the rows of ratios against targets.

# The tree this file is in, found when it is sourced.
BENCH_TREE=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

have() { command -v "$1" >/dev/null 2>&1; }

# The folders of a run: BIN (the built programs, default build-perf/bin of
# the tree) and WORK (default_work) from the script's arguments, RUNS from the
# environment (default 5).  Goes into WORK and prints the core count and both
# folders.
bench_start() {  # default_work, the script's arguments
  local default_work=$1
  shift
  BIN=$(cd "${1:-$BENCH_TREE/build-perf/bin}" && pwd)
  mkdir -p "${2:-$default_work}"
  WORK=$(cd "${2:-$default_work}" && pwd)
  RUNS=${RUNS:-5}
  cd "$WORK"
  echo "cores: $(nproc)"
  echo "programs: $BIN"
  echo "work directory: $WORK"
  echo
}

# The timed commands: a name, an untimed preparation, the command.
names=() cmds=() preps=()
add() { names+=("$1"); preps+=("$2"); cmds+=("$3"); }

# A plain dBASE III copy of a Pelmora table for the peer exporters: version
# byte 3 and SOURCELIST as a character field, so that they ask for no memo
# file.
peer_copy() {  # table, copy
  cp "$1" "$2"
  printf '\003' | dd of="$2" bs=1 seek=0 conv=notrunc status=none
  printf 'C' | dd of="$2" bs=1 seek=331 conv=notrunc status=none
}

# Print the commands, run every command RUNS times, alternately (each after
# its preparation), and fill med[name] with the median wall-clock seconds.
declare -A times med
run_commands() {
  echo "commands (in $PWD, each run after its untimed preparation):"
  for i in "${!names[@]}"; do printf '  %-14s %s\n' "${names[$i]}" "${cmds[$i]}"; done
  echo
  local run i start end n
  for run in $(seq "$RUNS"); do
    for i in "${!names[@]}"; do
      eval "${preps[$i]}"
      start=$(date +%s.%N)
      eval "${cmds[$i]}"
      end=$(date +%s.%N)
      times[${names[$i]}]+="$(echo "$end - $start" | bc -l) "
    done
  done
  echo "median of $RUNS runs (seconds):"
  for n in "${names[@]}"; do
    med[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | grep -v '^$' | sort -g |
      awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
    printf '  %-14s %8.3f   (%s)\n' "$n" "${med[$n]}" "${times[$n]% }"
  done
  echo
}

ratio() { echo "$1 / $2" | bc -l; }
row() {  # name, value, target (the value must be at most the target)
  local ok
  ok=$(echo "$2 <= $3" | bc -l)
  printf '  %-44s %7.3f   target <= %-5s %s\n' "$1" "$2" "$3" "$([ "$ok" = 1 ] && echo met || echo MISSED)"
}
