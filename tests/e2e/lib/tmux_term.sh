# Shell helpers that run a full-screen program in a real terminal: a detached
# tmux session on a private tmux server, keys sent to it, the pane read back
# as text.  A session runs either an interactive shell (so the shell's state
# after the program can be checked: prompt, echo, canonical mode, stray
# input) or one program directly, whose exit status and terminal modes are
# recorded when it ends (the pane then stays, so its screen can be read).
#
# Source this file, then:
#   tt_init                        once per script: private tmux server, cleanup trap
#   tt_require <bin dir> <prog>... stop the script unless each program is built
#   tt_setup <bin dir> <prog>...   both of the above; sets BIN to the bin dir as an
#                                  absolute path and W to an empty work directory
#   tt_start <cols> <rows>         a session running bash with LANG=C.UTF-8, prompt "$ "
#   tt_start_program <dir> <program> [VAR=value ...]
#                                  an 80 x 25 session running <program> in <dir>
#                                  with LANG=C.UTF-8 and the given variables
#   tt_run <command line>          type a command line into the shell and press Enter
#   tt_keys <tmux key> ...         send keys by tmux name (Enter, Up, Escape, C-c),
#                                  one at a time with a short pause after each
#                                  (so that a lone Escape stays a key of its own)
#   tt_type <text>                 type literal text (UTF-8)
#   tt_bytes <printf format>       send exactly these bytes (e.g. '\033[M!!!'),
#                                  in one burst, with a short pause after
#   tt_screen                      print the pane as plain text (trailing blanks cut)
#   tt_screen_joined               the same with wrapped lines joined
#   tt_row <n>                     print row n (from 0) of the pane
#   tt_pane <format>               a tmux format of the pane, e.g. '#{cursor_flag}'
#   tt_child_pid                   the process the pane's shell runs now, if any
#                                  (the program of a tt_start_program session)
#   tt_wait_text <text> [secs]     wait until the pane shows <text>; 1 on timeout
#                                  or once the program of the session has ended
#   tt_wait_gone <text> [secs]     wait until the pane no longer shows <text>
#   tt_wait_line <regex> [secs]    wait until a line of the pane matches <regex>
#   tt_running                     0 while the program of the session has not ended
#   tt_wait_exit [secs]            wait for the program's end; prints its exit status
#   tt_check_shell_usable <when>   the shell answers, in its usual modes, off the
#                                  alternate screen, cursor shown (shell sessions)
#   tt_check_given_back <when>     the program gave the terminal back: modes as
#                                  recorded after its end, alternate screen left
#   tt_fail <message>              print message and pane, count a failure
# TT_FAILS counts failures; end a script with `exit $((TT_FAILS > 0))`.
# TT_TMP is a scratch directory removed at the end.

# Without tmux nothing here can run: say so in one line and stop the script.
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is required for the terminal tests: install tmux (apt-get install tmux)" >&2
  exit 1
fi

TT_FAILS=0

tt_init() {
  TT_TMP=$(mktemp -d)
  TT_STARTS=0
  TT_SOCK="term-e2e-$$-0"
  TT_SESSION=tt
  printf 'set -g status off\nset -g escape-time 0\n' > "$TT_TMP/tmux.conf"
  trap 'tt_stop; rm -rf "$TT_TMP"' EXIT
}

tt_require() {
  local bin=$1 prog
  shift
  for prog in "$@"; do
    if [ ! -x "$bin/$prog" ]; then
      echo "FAIL: $bin/$prog is not built" >&2
      exit 1
    fi
  done
}

tt_setup() {
  if [ ! -d "${1:-}" ]; then
    echo "usage: $(basename "$0") <bin dir>" >&2
    exit 2
  fi
  BIN=$(cd "$1" && pwd)
  shift
  tt_init
  tt_require "$BIN" "$@"
  W=$TT_TMP/w
  mkdir -p "$W"
}

tt_tmux() { LANG=C.UTF-8 tmux -u -L "$TT_SOCK" -f "$TT_TMP/tmux.conf" "$@"; }

tt_stop() { tt_tmux kill-server >/dev/null 2>&1 || true; }

# A fresh server for each session.  Why: a server being killed may still
# accept a client for a moment; a fresh socket never meets it.
tt_new_server() {
  tt_stop
  TT_STARTS=$((TT_STARTS + 1))
  TT_SOCK="term-e2e-$$-$TT_STARTS"
  rm -f "$TT_TMP/status" "$TT_TMP/status.tmp" "$TT_TMP/stty"
}

tt_start() {
  local cols=$1 rows=$2
  tt_new_server
  tt_tmux new-session -d -s "$TT_SESSION" -x "$cols" -y "$rows" \
    "env LANG=C.UTF-8 LC_ALL= PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  tt_wait_line '^\$' 10 || tt_fail "the shell did not start"
}

tt_start_program() {
  local dir=$1 program=$2
  shift 2
  tt_new_server
  local envs=("LANG=C.UTF-8" "LC_ALL=" "$@")
  # After the program ends: record its status, then the terminal modes as the
  # shell sees them, then stay alive so the pane can still be read.
  local cmd
  cmd="env ${envs[*]} '$program'; echo \$? > '$TT_TMP/status.tmp';"
  cmd+=" stty -a > '$TT_TMP/stty' 2>&1; mv '$TT_TMP/status.tmp' '$TT_TMP/status'; exec sleep 3600"
  tt_tmux new-session -d -s "$TT_SESSION" -x 80 -y 25 -c "$dir" "$cmd"
}

tt_run() {
  tt_tmux send-keys -t "$TT_SESSION" -l "$1"
  tt_tmux send-keys -t "$TT_SESSION" Enter
}

tt_keys() {
  local k
  for k in "$@"; do
    tt_tmux send-keys -t "$TT_SESSION" "$k"
    sleep 0.15
  done
}

tt_type() {
  tt_tmux send-keys -t "$TT_SESSION" -l "$1"
  sleep 0.15
}

tt_bytes() {
  # shellcheck disable=SC2046
  tt_tmux send-keys -t "$TT_SESSION" -H $(printf "$1" | od -An -v -tx1)
  sleep 0.15
}

tt_screen() { tt_tmux capture-pane -p -t "$TT_SESSION" 2>/dev/null; }

tt_screen_joined() { tt_tmux capture-pane -p -J -t "$TT_SESSION" 2>/dev/null | sed 's/ *$//'; }

tt_row() { tt_screen | sed -n "$(($1 + 1))p"; }

tt_pane() { tt_tmux display-message -p -t "$TT_SESSION" "$1"; }

tt_child_pid() { pgrep -P "$(tt_pane '#{pane_pid}')" | head -n 1; }

tt_running() { [ ! -e "$TT_TMP/status" ]; }

# Run a condition every 50 ms for up to <secs> seconds: 0 as soon as it
# holds (status 0), 1 when it never did or once it says stop (status 2).
tt_poll() {
  local secs=$1 i status
  shift
  for ((i = 0; i < secs * 20; i++)); do
    "$@"
    status=$?
    [ $status == 0 ] && return 0
    [ $status == 2 ] && return 1
    sleep 0.05
  done
  return 1
}

tt_shows_text() {
  tt_screen | grep -qF -- "$1" && return 0
  # Once a program session's program has ended its screen is gone.
  tt_running || return 2
  return 1
}

tt_shows_no_text() { ! tt_screen | grep -qF -- "$1"; }

tt_shows_line() { tt_screen | grep -qE -- "$1"; }

tt_wait_text() { tt_poll "${2:-10}" tt_shows_text "$1"; }

tt_wait_gone() { tt_poll "${2:-10}" tt_shows_no_text "$1"; }

tt_wait_line() { tt_poll "${2:-10}" tt_shows_line "$1"; }

tt_wait_exit() {
  local secs=${1:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    if [ -e "$TT_TMP/status" ]; then
      cat "$TT_TMP/status"
      return 0
    fi
    sleep 0.05
  done
  echo timeout
  return 1
}

# The terminal modes the shell needs: echo, canonical input, signals, CR to
# NL on input, flow control.
TT_SHELL_MODES="echo icanon isig icrnl ixon"

tt_check_modes() {
  local when=$1 file=$2 flag missing=""
  for flag in $TT_SHELL_MODES; do
    grep -qE "(^|[ ;])$flag([ ;]|\$)" "$file" || missing+=" $flag"
  done
  [ -z "$missing" ] || tt_fail "$when: stty shows no$missing: $(cat "$file")"
  [ "$(tt_pane '#{alternate_on}')" == 0 ] || tt_fail "$when: the alternate screen is still on"
}

tt_check_shell_usable() {
  local when=$1
  rm -f "$TT_TMP/shell_stty"
  tt_run "stty -a > '$TT_TMP/shell_stty'; echo READY"
  tt_wait_line '^READY$' 10 || tt_fail "$when: the shell does not answer"
  tt_check_modes "$when" "$TT_TMP/shell_stty"
  [ "$(tt_pane '#{cursor_flag}')" == 1 ] || tt_fail "$when: the cursor is still hidden"
  tt_run clear
  tt_wait_line '^\$$' 5 || true
}

tt_check_given_back() { tt_check_modes "$1" "$TT_TMP/stty"; }

tt_fail() {
  echo "FAIL: $1" >&2
  echo "---- screen ----" >&2
  tt_screen >&2
  echo "----------------" >&2
  TT_FAILS=$((TT_FAILS + 1))
}
