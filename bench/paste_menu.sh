#!/usr/bin/env bash
# A paste at Pelmaint's menu, run by hand (not by CI): Pelmaint in an 80 x 25
# tmux pane, SIZE bytes of text (default 1 MB of letters, no line end, which
# the menu ignores) pasted into it, then Esc.  Prints the seconds from the
# paste until Pelmaint has ended, and the CPU seconds it used; RUNS runs
# (default 3), each figure and their median.
#
# Usage: bench/paste_menu.sh [bin dir]   (default: build/bin beside this script)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:-$here/build/bin}" && pwd)
SIZE=${SIZE:-1048576}
RUNS=${RUNS:-3}
TMP=$(mktemp -d)
SOCK="paste-bench-$$"
trap 'tmux -L "$SOCK" kill-server >/dev/null 2>&1 || true; rm -rf "$TMP"' EXIT
t() { LANG=C.UTF-8 tmux -u -L "$SOCK" -f /dev/null "$@"; }

head -c "$SIZE" /dev/zero | tr '\0' 'a' > "$TMP/paste"
times=()
for ((run = 1; run <= RUNS; run++)); do
  rm -f "$TMP/done"
  # bash's time keyword reports the program's own CPU seconds.
  t new-session -d -s b -x 80 -y 25 \
    "cd '$TMP'; TIMEFORMAT='%U %S'; { time env LANG=C.UTF-8 '$BIN/Pelmaint'; } 2> '$TMP/cpu'; touch '$TMP/done'; exec sleep 600"
  t set-option -t b escape-time 0 >/dev/null
  for ((i = 0; i < 200; i++)); do
    t capture-pane -p -t b | grep -qF "ファイルメンテナンス" && break
    sleep 0.05
  done
  t load-buffer -b p "$TMP/paste"
  start=$(date +%s.%N)
  t paste-buffer -b p -t b
  t send-keys -t b Escape
  while [ ! -e "$TMP/done" ]; do sleep 0.01; done
  end=$(date +%s.%N)
  secs=$(echo "$end - $start" | bc)
  read -r user sys < "$TMP/cpu"
  echo "run $run: $secs s until the end, CPU $user s user + $sys s system"
  times+=("$secs")
  t kill-server >/dev/null 2>&1 || true
  sleep 0.2
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print "median:", a[int((NR + 1) / 2)], "s for", '"$SIZE"', "bytes"}'
