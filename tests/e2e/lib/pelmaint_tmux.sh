# Shell helpers that run Pelmaint in a real terminal: a detached 80 x 25 tmux
# session on a private tmux server, keys sent to it, the screen read back as
# text, and the exit status and terminal modes recorded when the program ends.
#
# Source this file, then:
#   pm_init <bin dir>              once per script (sets a cleanup trap)
#   pm_start <work dir> [VAR=value ...]
#                                  start Pelmaint with LANG=C.UTF-8 in <work dir>
#   pm_keys <tmux key> ...         e.g. pm_keys Down Enter; Escape; C-c
#   pm_type <text>                 type literal text (UTF-8)
#   pm_wait_text <text> [secs]     wait until the screen shows <text>; 1 on timeout
#                                  or when the program has ended
#   pm_wait_gone <text> [secs]     wait until the screen no longer shows <text>
#   pm_screen                      print the screen as plain text
#   pm_wait_exit [secs]            wait for the end; prints the exit status
#   pm_running                     0 while Pelmaint has not ended
#   pm_stty                        `stty -a` of the pane, taken after the end
#   pm_alternate_on                1 when the pane shows the alternate screen
#   pm_stop                        end the session (also done by the trap)
#   pm_fail <message>              print a message and the screen, count a failure
# PM_FAILS counts failures; end a script with `exit $((PM_FAILS > 0))`.
#
# The pane keeps its shell after Pelmaint ends, so the screen it left and the
# terminal modes it gave back can still be inspected.

PM_FAILS=0

pm_init() {
  PM_BIN=$(cd "$1" && pwd)
  if [ ! -x "$PM_BIN/Pelmaint" ]; then
    echo "no Pelmaint in $1"
    exit 1
  fi
  PM_TMP=$(mktemp -d)
  PM_SOCK="pelmaint-e2e-$$"
  PM_SESSION=pm
  trap 'pm_stop; rm -rf "$PM_TMP"' EXIT
}

pm_tmux() { tmux -L "$PM_SOCK" "$@"; }

pm_start() {
  local dir=$1
  shift
  rm -f "$PM_TMP/status" "$PM_TMP/stty"
  pm_stop
  local envs=("LANG=C.UTF-8" "LC_ALL=" "$@")
  # After the program ends: record its status, then the terminal modes as the
  # shell sees them, then stay alive so the pane can still be read.
  local cmd
  cmd="env ${envs[*]} '$PM_BIN/Pelmaint'; echo \$? > '$PM_TMP/status.tmp';"
  cmd+=" stty -a > '$PM_TMP/stty' 2>&1; mv '$PM_TMP/status.tmp' '$PM_TMP/status'; exec sleep 3600"
  pm_tmux -f /dev/null new-session -d -s "$PM_SESSION" -x 80 -y 25 -c "$dir" "$cmd"
  pm_tmux set-option -t "$PM_SESSION" status off >/dev/null
  pm_tmux resize-window -t "$PM_SESSION" -x 80 -y 25 >/dev/null 2>&1 || true
}

pm_keys() {
  local k
  for k in "$@"; do
    pm_tmux send-keys -t "$PM_SESSION" "$k"
    # A lone Escape is told apart from a key sequence by a short pause.
    sleep 0.15
  done
}

pm_type() {
  pm_tmux send-keys -t "$PM_SESSION" -l "$1"
  sleep 0.15
}

pm_screen() { pm_tmux capture-pane -p -t "$PM_SESSION" 2>/dev/null; }

pm_wait_text() {
  local text=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if pm_screen | grep -qF -- "$text"; then return 0; fi
    # Once the program has ended its screen is gone.
    if ! pm_running; then return 1; fi
    sleep 0.05
  done
  return 1
}

pm_wait_gone() {
  local text=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if ! pm_screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.05
  done
  return 1
}

pm_running() { [ ! -e "$PM_TMP/status" ]; }

pm_wait_exit() {
  local secs=${1:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if [ -e "$PM_TMP/status" ]; then
      cat "$PM_TMP/status"
      return 0
    fi
    sleep 0.05
  done
  echo timeout
  return 1
}

pm_stty() { cat "$PM_TMP/stty" 2>/dev/null; }

pm_alternate_on() { pm_tmux display-message -p -t "$PM_SESSION" '#{alternate_on}'; }

# Why the wait: kill-server returns before the old server has gone, and a
# session started meanwhile dies with it.
pm_stop() {
  local i
  pm_tmux kill-server >/dev/null 2>&1 || true
  for ((i = 0; i < 40; i++)); do
    pm_tmux ls >/dev/null 2>&1 || break
    sleep 0.05
  done
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$PM_SOCK"
}

pm_fail() {
  echo "FAIL: $1"
  echo "---- screen ----"
  pm_screen 2>/dev/null || true
  echo "----------------"
  PM_FAILS=$((PM_FAILS + 1))
}
