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
#   tt_keys <tmux key> ...         send keys by tmux name (Enter, Up, Escape, C-c), one
#                                  at a time: each once the program has taken the
#                                  last (tt_wait_reader) and the screen has settled,
#                                  then wait until the screen shows that the program
#                                  took it (its text, colours, cursor or alternate
#                                  screen changed), so that a lone Escape stays a key
#                                  of its own; a key that changes nothing fails
#                                  (status 1)
#   tt_type <text>                 type literal text (UTF-8), waiting as tt_keys does
#   tt_send <tmux key> ...         send keys and wait for nothing: for keys whose
#                                  effect the caller waits for in its own way
#   tt_key_rings <tmux key>        send one key and wait until the terminal rings its
#                                  bell (a key the program refuses)
#   tt_bytes <printf format>       send exactly these bytes (e.g. '\033[M!!!'), in one
#                                  burst, and wait until the program of the session
#                                  has read them all
#   tt_signal <signal> <pid>       send the signal and wait until the process has
#                                  taken it (no longer pending) or has ended
#   tt_resize <cols> <rows>        resize the window and wait until the program of
#                                  the session has written to the terminal after it
#   tt_screen                      print the pane as plain text (trailing blanks cut)
#   tt_screen_joined               the same with wrapped lines joined
#   tt_row <n>                     print row n (from 0) of the pane
#   tt_pane <format>               a tmux format of the pane, e.g. '#{cursor_flag}'
#   tt_child_pid                   the process the pane's shell runs now, if any
#                                  (the program of a tt_start_program session)
#   tt_wait_reader [secs]          wait until the program that reads the terminal
#                                  (the pane's foreground process group) waits for
#                                  its next key: it has taken every byte sent, a
#                                  lone Escape's wait for the rest of a key
#                                  included, and drawn what they made it draw.
#                                  Seen in /proc/PID/syscall; where that cannot be
#                                  read (another user's process without the right
#                                  to trace it, a machine whose system call numbers
#                                  this file does not know) it returns at once with
#                                  status 3
#   tt_wait_text <text> [secs]     wait until the pane shows <text>; 1 on timeout
#                                  or once the program of the session has ended
#   tt_wait_gone <text> [secs]     wait until the pane no longer shows <text>
#   tt_wait_line <regex> [secs]    wait until a line of the pane matches <regex>
#   tt_poll <secs> <command> ...   run the command 20 times a second until it
#                                  succeeds; 1 when it never did
#   tt_running                     0 while the program of the session has not ended
#   tt_wait_exit [secs]            wait for the program's end; prints its exit status
#   tt_check_shell_usable <when>   the shell answers, in its usual modes, off the
#                                  alternate screen, cursor shown (shell sessions)
#   tt_check_given_back <when>     the program gave the terminal back: modes as
#                                  recorded after its end, alternate screen left
#   tt_fail <message>              print message and pane, count a failure
# TT_FAILS counts failures; end a script with `exit $((TT_FAILS > 0))`.
# TT_TMP is a scratch directory removed at the end.

# Without tmux nothing here can run: say so in one line and stop the script
# with the status that ctest reports as skipped (SKIP_RETURN_CODE).
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is required for the terminal tests: install tmux (apt-get install tmux)" >&2
  exit 77
fi

TT_FAILS=0
# How long a key, a signal or a resize may take to show its effect.
TT_KEY_WAIT=10

tt_init() {
  # No dot before the random part: it could spell ".DBF" (see lib/cli.sh).
  TT_TMP=$(mktemp -d /tmp/tt-XXXXXXXXXX)
  TT_STARTS=0
  TT_SOCK="term-e2e-$$-0"
  TT_SESSION=tt
  # Each bell the program rings adds a line to $TT_TMP/bells.
  {
    printf 'set -g status off\nset -g escape-time 0\n'
    printf 'set-hook -g alert-bell "run-shell \x27echo >> %s/bells\x27"\n' "$TT_TMP"
  } > "$TT_TMP/tmux.conf"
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
  rm -f "$TT_TMP/status" "$TT_TMP/status.tmp" "$TT_TMP/stty" "$TT_TMP/bells"
  TT_PANE_PID=""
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

# Everything a key can change on the screen: the text with its colours, the
# cursor (place and whether it is shown) and whether the alternate screen is on.
tt_state() {
  tt_tmux capture-pane -p -e -t "$TT_SESSION" \; \
    display-message -p -t "$TT_SESSION" '#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}' 2>/dev/null
}

# The state once the program has taken what it was sent (tt_wait_reader) and
# two captures in a row agree.  Why both: a large redraw reaches the pane in
# parts, and a part still to come is no answer to the next key.
tt_settled_state() {
  local a b i
  tt_wait_reader "$TT_KEY_WAIT" >/dev/null
  a=$(tt_state)
  for ((i = 0; i < 50; i++)); do
    sleep 0.02
    b=$(tt_state)
    [ "$a" == "$b" ] && break
    a=$b
  done
  printf '%s\n' "$a"
}

# Why "ended" is asked before the capture, in this and the other conditions:
# a program that ends just after a capture has still answered.
tt_state_changed() {
  local ended=0
  tt_running || ended=1
  [ "$(tt_state)" != "$1" ] && return 0
  [ $ended == 0 ] || return 2
  return 1
}

# Send one key (the arguments of send-keys) and wait for the change it makes.
tt_react() {
  local what=$1 before
  shift
  before=$(tt_settled_state)
  tt_tmux send-keys -t "$TT_SESSION" "$@"
  tt_poll_every 50 "$TT_KEY_WAIT" tt_state_changed "$before" && return 0
  if tt_running; then
    tt_fail "$what: nothing on the screen changed within $TT_KEY_WAIT s (text, colours, cursor, alternate screen)"
  else
    tt_fail "$what: the program had ended and did not take it"
  fi
  return 1
}

tt_keys() {
  local k
  for k in "$@"; do
    tt_react "key $k" "$k" || return 1
  done
}

tt_type() { tt_react "typing [$1]" -l "$1"; }

tt_send() { tt_tmux send-keys -t "$TT_SESSION" "$@"; }

tt_bells() { if [ -f "$TT_TMP/bells" ]; then wc -l <"$TT_TMP/bells"; else echo 0; fi; }

tt_rang_since() {
  local ended=0
  tt_running || ended=1
  [ "$(tt_bells)" -gt "$1" ] && return 0
  [ $ended == 0 ] || return 2
  return 1
}

tt_key_rings() {
  local before
  before=$(tt_bells)
  tt_send "$1"
  tt_poll_every 50 "$TT_KEY_WAIT" tt_rang_since "$before" && return 0
  if tt_running; then
    tt_fail "key $1: the terminal did not ring its bell within $TT_KEY_WAIT s"
  else
    tt_fail "key $1: the program had ended and did not take it"
  fi
  return 1
}

# Bytes read so far by a process (what its read calls returned).
tt_read_count() { sed -n 's/^rchar: //p' "/proc/$1/io" 2>/dev/null; }

tt_has_read() {
  local now
  now=$(tt_read_count "$1")
  [ -n "$now" ] || return 2  # the process has ended
  [ "$now" -ge "$2" ]
}

tt_bytes() {
  local pid before hex count
  pid=$(tt_child_pid)
  [ -n "$pid" ] || { tt_fail "bytes [$1]: no program runs in the pane"; return 1; }
  before=$(tt_read_count "$pid")
  hex=$(printf "$1" | od -An -v -tx1)
  count=$(wc -w <<<"$hex")
  # shellcheck disable=SC2086
  tt_tmux send-keys -t "$TT_SESSION" -H $hex
  tt_poll_every 50 "$TT_KEY_WAIT" tt_has_read "$pid" $((before + count)) ||
    { tt_fail "bytes [$1]: the program did not read its $count bytes within $TT_KEY_WAIT s"; return 1; }
}

# 0 once signal number $2 is no longer pending for process $1 (delivered, or
# thrown away as ignored) or the process has ended.
tt_signal_taken() {
  local key value mask=0
  while read -r key value; do
    case $key in
      State:) [ "${value:0:1}" != Z ] && [ "${value:0:1}" != X ] || return 0 ;;
      SigPnd: | ShdPnd:) mask=$((mask | 16#$value)) ;;
    esac
  done 2>/dev/null <"/proc/$1/status" || return 0
  (((mask >> ($2 - 1)) & 1)) && return 1
  return 0
}

tt_signal() {
  local sig=$1 pid=$2
  kill -"$sig" "$pid" || { tt_fail "SIG$sig could not be sent to process $pid"; return 1; }
  tt_poll_every 50 "$TT_KEY_WAIT" tt_signal_taken "$pid" "$(kill -l "$sig")" ||
    { tt_fail "SIG$sig was still pending for process $pid after $TT_KEY_WAIT s"; return 1; }
}

tt_wrote() { [ -s "$1" ]; }

tt_resize() {
  local out="$TT_TMP/resize.out"
  rm -f "$out"
  tt_tmux pipe-pane -t "$TT_SESSION" "cat > '$out'"
  tt_tmux resize-window -t "$TT_SESSION" -x "$1" -y "$2"
  tt_poll_every 50 "$TT_KEY_WAIT" tt_wrote "$out" || tt_fail "resize to $1 x $2: nothing was drawn after it within $TT_KEY_WAIT s"
  tt_tmux pipe-pane -t "$TT_SESSION"
}

tt_screen() { tt_tmux capture-pane -p -t "$TT_SESSION" 2>/dev/null; }

tt_screen_joined() { tt_tmux capture-pane -p -J -t "$TT_SESSION" 2>/dev/null | sed 's/ *$//'; }

tt_row() { tt_screen | sed -n "$(($1 + 1))p"; }

tt_pane() { tt_tmux display-message -p -t "$TT_SESSION" "$1"; }

tt_child_pid() { pgrep -P "$(tt_pane '#{pane_pid}')" | head -n 1; }

# The processes of the foreground process group of the pane's terminal: the
# program that reads it now, or the shell when that runs nothing.
# TT_PANE_PID is the pane's process (see tt_learn_pane_pid).
tt_foreground_pids() {
  local stat tpgid
  stat=$(<"/proc/$TT_PANE_PID/stat") 2>/dev/null || return 0
  # After the command's name in parentheses: state, ppid, pgrp, session,
  # tty_nr, then tpgid (the terminal's foreground process group).
  read -r _ _ _ _ _ tpgid _ <<<"${stat##*) }"
  [ -n "$tpgid" ] && [ "$tpgid" -gt 0 ] && pgrep -g "$tpgid"
  return 0
}

# The system call numbers of a wait for input on this machine: read, poll,
# select, pselect6, ppoll ("-" where it has none).
case $(uname -m) in
  x86_64) TT_SYSCALLS="0 7 23 270 271" ;;
  aarch64) TT_SYSCALLS="63 - - 72 73" ;;
  *) TT_SYSCALLS="" ;;
esac

# Set TT_PANE_PID, once a session.  Why kept: a session's pane process stays
# the same, and asking tmux for it each time would slow every key.
tt_learn_pane_pid() { [ -n "${TT_PANE_PID:-}" ] || TT_PANE_PID=$(tt_pane '#{pane_pid}' 2>/dev/null); }

# How long the terminal layer waits for the rest of a key that its bytes
# have begun (ESC_WAIT_MS of term/terminal.cpp), in milliseconds.
TT_KEY_REST_MS=50

# How process $1 waits, from its system call: 0 when it waits for its next
# key (a read of standard input, or a poll or select with no time limit or,
# for a poll, one longer than the terminal layer's wait for the rest of a
# key, as a program has that looks at its disk between keys); 1 for anything
# else (running, the wait for the rest of a key); 3 when this cannot be
# seen (a time limit that /proc shows only as an address included).
tt_waits_for_input() {
  local nr a1 a2 a3 a4 a5 rest sys_read sys_poll sys_select sys_pselect sys_ppoll
  [ -n "$TT_SYSCALLS" ] || return 3
  read -r sys_read sys_poll sys_select sys_pselect sys_ppoll <<<"$TT_SYSCALLS"
  read -r nr a1 a2 a3 a4 a5 rest 2>/dev/null <"/proc/$1/syscall" || return 3
  case $nr in
    "$sys_read") [ "$a1" == 0x0 ] ;;
    "$sys_poll")
      # The time limit is an int: -1 for none.
      local limit=$((a3 & 0xffffffff))
      [ $limit == $((0xffffffff)) ] || [ $limit -gt $TT_KEY_REST_MS ] ;;
    "$sys_ppoll") [ "$a3" == 0x0 ] || return 3 ;;
    "$sys_select" | "$sys_pselect") [ "$a5" == 0x0 ] || return 3 ;;
    *) return 1 ;;
  esac
}

# 0 once a process of the foreground group waits for its next key; 2 (stop) once the session's program has ended, or when it cannot be
# seen (status 3 of tt_waits_for_input for every process of the group: then
# TT_READER_BLIND is 1).
tt_reader_waits() {
  local pid result
  TT_READER_BLIND=1
  tt_running || { TT_READER_BLIND=0; return 2; }
  tt_learn_pane_pid
  for pid in $(tt_foreground_pids); do
    tt_waits_for_input "$pid"
    result=$?
    [ $result == 0 ] && { TT_READER_BLIND=0; return 0; }
    [ $result == 3 ] || TT_READER_BLIND=0
  done
  [ $TT_READER_BLIND == 1 ] && return 2
  return 1
}

tt_wait_reader() {
  tt_poll_every 200 "${1:-$TT_KEY_WAIT}" tt_reader_waits && return 0
  [ "$TT_READER_BLIND" == 1 ] && return 3
  return 1
}

tt_running() { [ ! -e "$TT_TMP/status" ]; }

# Run a condition <rate> times a second for up to <secs> seconds (whole
# numbers): 0 as soon as it holds (status 0), 1 when it never did or once it
# says stop (status 2).  tt_poll checks 20 times a second.
tt_poll_every() {
  local rate=$1 secs=$2 i interval status
  shift 2
  printf -v interval '0.%03d' $((1000 / rate))
  for ((i = 0; i < rate * secs; i++)); do
    "$@"
    status=$?
    [ $status == 0 ] && return 0
    [ $status == 2 ] && return 1
    sleep "$interval"
  done
  return 1
}

tt_poll() { tt_poll_every 20 "$@"; }

tt_shows_text() {
  local ended=0
  tt_running || ended=1
  tt_screen | grep -qF -- "$1" && return 0
  # Once a program session's program has ended its screen is gone.
  [ $ended == 0 ] || return 2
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
