#!/bin/bash
# Without tmux every terminal test stops at once with one line that says so
# and the status 77 that ctest reports as skipped,
# instead of running into its waits.  Each script that uses the tmux helpers
# runs here with a PATH that has every program of the real one but tmux.
# Usage: bash no_tmux.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init no_tmux "${1:-}"
here=$(cd "$(dirname "$0")" && pwd)

mkdir "$tmp/path"
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
  [ -d "$d" ] || continue
  for p in "$d"/*; do
    name=${p##*/}
    [ "$name" = tmux ] && continue
    [ -x "$p" ] && [ ! -e "$tmp/path/$name" ] && ln -s "$p" "$tmp/path/$name"
  done
done
PATH="$tmp/path" command -v tmux >/dev/null && { echo "FAIL: tmux still found"; exit 1; }

scripts=$(grep -l 'lib/tmux_term.sh' "$here"/*.sh | grep -v "/no_tmux.sh$")
[ -n "$scripts" ] || fail "no script uses the tmux helpers"
for script in $scripts; do
  name=${script##*/}
  # Why the time-out: a script that waits for a pane never ends by itself.
  out=$(PATH="$tmp/path" timeout 120 bash "$script" "$bin" 2>&1)
  rc=$?
  [ $rc -eq 77 ] || fail "$name: status $rc, expected 77 (skipped)"
  [ "$out" = "tmux is required for the terminal tests: install tmux (apt-get install tmux)" ] ||
    fail "$name: printed $(printf '%s' "$out" | wc -l) more lines than the one: $(printf '%s' "$out" | head -n 5)"
done

cli_end
