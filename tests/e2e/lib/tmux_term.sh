# Shell helpers for running a full-screen program inside an interactive shell
# in a detached tmux session, so that the shell's state after the program
# (prompt, echo, canonical mode, stray input) can be checked too.
#
# Source this file, then:
#   tt_init                        once per script: private tmux server, cleanup trap
#   tt_start <cols> <rows>         a session running bash with LANG=C.UTF-8, prompt "$ "
#   tt_run <command line>          type a command line into the shell and press Enter
#   tt_keys <tmux key> ...         send keys by tmux name (Enter, Up, Escape, C-c)
#   tt_type <text>                 type literal text (UTF-8)
#   tt_screen                      print the pane as plain text (trailing blanks cut)
#   tt_screen_joined               the same with wrapped lines joined
#   tt_row <n>                     print row n (from 0) of the pane
#   tt_pane <format>               a tmux format of the pane, e.g. '#{cursor_flag}'
#   tt_child_pid                   the process the shell is running now, if any
#   tt_wait_text <text> [secs]     wait until the pane shows <text>; 1 on timeout
#   tt_wait_line <regex> [secs]    wait until a line of the pane matches <regex>
#   tt_fail <message>              print message and pane, count a failure
# TT_FAILS counts failures; end a script with `exit $((TT_FAILS > 0))`.
# TT_TMP is a scratch directory removed at the end.

TT_FAILS=0

tt_init() {
  TT_TMP=$(mktemp -d)
  TT_STARTS=0
  TT_SOCK="term-e2e-$$-0"
  TT_SESSION=tt
  printf 'set -g status off\nset -g escape-time 0\n' > "$TT_TMP/tmux.conf"
  trap 'tt_stop; rm -rf "$TT_TMP"' EXIT
}

tt_tmux() { LANG=C.UTF-8 tmux -u -L "$TT_SOCK" -f "$TT_TMP/tmux.conf" "$@"; }

tt_stop() { tt_tmux kill-server >/dev/null 2>&1 || true; }

tt_start() {
  local cols=$1 rows=$2
  tt_stop
  # Why: a server being killed may still accept a client for a moment; a
  # fresh socket per session never meets it.
  TT_STARTS=$((TT_STARTS + 1))
  TT_SOCK="term-e2e-$$-$TT_STARTS"
  tt_tmux new-session -d -s "$TT_SESSION" -x "$cols" -y "$rows" \
    "env LANG=C.UTF-8 LC_ALL= PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  tt_wait_line '^\$' 10 || tt_fail "the shell did not start"
}

tt_run() {
  tt_tmux send-keys -t "$TT_SESSION" -l "$1"
  tt_tmux send-keys -t "$TT_SESSION" Enter
}

tt_keys() { tt_tmux send-keys -t "$TT_SESSION" "$@"; }

tt_type() { tt_tmux send-keys -t "$TT_SESSION" -l "$1"; }

tt_screen() { tt_tmux capture-pane -p -t "$TT_SESSION" 2>/dev/null; }

tt_screen_joined() { tt_tmux capture-pane -p -J -t "$TT_SESSION" 2>/dev/null | sed 's/ *$//'; }

tt_row() { tt_screen | sed -n "$(($1 + 1))p"; }

tt_pane() { tt_tmux display-message -p -t "$TT_SESSION" "$1"; }

tt_child_pid() { pgrep -P "$(tt_pane '#{pane_pid}')" | head -n 1; }

tt_wait_text() {
  local text=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    tt_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  return 1
}

tt_wait_line() {
  local re=$1 secs=${2:-10} i
  for ((i = 0; i < secs * 20; i++)); do
    tt_screen | grep -qE -- "$re" && return 0
    sleep 0.05
  done
  return 1
}

tt_fail() {
  echo "FAIL: $1" >&2
  echo "---- screen ----" >&2
  tt_screen >&2
  echo "----------------" >&2
  TT_FAILS=$((TT_FAILS + 1))
}
