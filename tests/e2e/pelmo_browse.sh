#!/bin/bash
# pelmo browse in a real terminal, as a person sees it: the screens of a small
# catalogue built with pelmo's own commands at 80 x 24 and 132 x 43 are the
# golden screens of the browser's drawing tests (the grid, the form with its
# wrapped memo text, a search, a filter, a sort, the counts, an edit, a
# conflict); edits made with keys and saved change exactly their bytes (cmp,
# pelmo show), undo and a quit without saving change none; a pelmo set
# between the browser's read and its save is kept and shown; SIGTERM,
# SIGHUP, Ctrl-Z and SIGTSTP with fg, and resizes give the terminal back or
# draw the whole screen again; NO_COLOR leaves the colours out.
#
#   bash pelmo_browse.sh <bin dir>
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
GOLDEN=$HERE/../pelmo/browse/draw/golden
. "$HERE/lib/tmux_term.sh"
tt_setup "${1:-}" pelmo

P=$BIN/pelmo
run() { "$P" "$@" >/dev/null 2>"$TT_TMP/err" || tt_fail "pelmo $*: $(cat "$TT_TMP/err")"; }

# The catalogue of the drawing tests (tests/pelmo/browse/browse_fixture.cpp),
# made with pelmo new, set --captions, add, mark: records 3 to 11.
catalogue() {
  rm -f "$W/CAT.DBF" "$W/CAT.DBT"
  run new "$W/CAT.DBF"
  run set "$W/CAT.DBF" 1 --captions FIELD_A=分類 FIELD_B=ジャンル FIELD_C=場所 FIELD_E=備考
  local m=$TT_TMP/memo.txt
  add() {  # memo text, then the nine values
    printf '%s' "$1" > "$m"
    run add "$W/CAT.DBF" --set FILENAME="$2" --set FILESIZE="$3" --set FILEDATE="$4" --set FILETIME="$5" \
      --set FIELD_A="$6" --set FIELD_B="$7" --set FIELD_C="$8" --set FIELD_D="$9" --set FIELD_E="${10}" --memo-from "$m"
  }
  local long
  long=$'東京の夜に録音された演奏。\n'
  long+=$'A recording made at night in a small club, with the band playing standards for two hours.\n\n'
  long+=$'曲目：　一、二、三、四、五、六、七、八、九、十、十一、十二、十三、十四、十五、十六、十七、十八、十九、二十。\n\n'
  long+=$'第一部\t前半の八曲\n第二部\t後半の七曲\nアンコール\t二曲\n\n'
  long+=$'録音：　１９９１年３月５日\n編集：　ＰＣ－９８０１で\n保存：　3.5インチ　2HD\n備考：　テープの二本目は傷みあり。\n'
  add $'短いメモ。\n' README.TXT 1234 91-03-04 12:34:56 音楽 ロック 東京の夜 "" ＡＢＣ全角
  add "$long" データ.DAT 56 91-03-05 08:00:00 音楽 ジャズ 大阪 "" ""
  add "" "↑★○.TXT" 9 92-01-01 00:00:01 文書 報告 "↑北★南○" "" ambiguous
  add $'memo of the full-width name\n' ＦＵＬＬＷＩ 10 92-01-02 10:10:10 "" "" 一二三四五六七八九十壱弐参四五 "" ""
  add $'old\n' MARKED.BAK 700 90-12-31 23:59:59 音楽 古い "" "" 消す
  add $'ten\n' ab10.txt 100 93-06-06 06:06:06 文書 メモ 京都 "" ""
  add $'nine\n' AB9.txt 99 93-06-07 07:07:07 画像 写真 京都 "" ""
  add $'ｶﾀｶﾅ\n' ﾊﾝｶｸ.TXT 1 94-01-01 01:01:01 音楽 ﾛｯｸ 神戸 "" 半角カナ
  add "" EMPTY.TXT "" "" "" "" "" "" "" ""
  run mark "$W/CAT.DBF" 7
}

# The pane against a golden screen of the drawing tests.
screen_is() {  # name, what
  local got=$TT_TMP/screen.txt
  tt_screen | sed 's/ *$//' > "$got"
  if ! diff -u "$GOLDEN/$1.txt" "$got" > "$TT_TMP/screen.diff"; then
    tt_fail "$2: the screen is not $1:"$'\n'"$(cat "$TT_TMP/screen.diff")"
  fi
}

# Wait until the pane is the golden screen (after a key whose last effect
# may still be on its way, or a redraw).
wait_screen() {  # name, what
  local i
  for ((i = 0; i < 100; i++)); do
    tt_screen | sed 's/ *$//' | cmp -s - "$GOLDEN/$1.txt" && return 0
    sleep 0.05
  done
  screen_is "$@"
}

# Start the browser from the shell on the catalogue.
browse() {  # arguments after the table
  tt_run "cd '$W' && NO_COLOR=${NO_COLOR:-} '$P' browse CAT.DBF $*; echo EXIT=\$?"
  tt_wait_text "CAT.DBF  1 of" 10 || tt_fail "browse $*: the grid did not appear"
}

quit_browser() {  # what
  tt_keys q
  tt_wait_line '^EXIT=0$' 10 || tt_fail "$1: q did not end pelmo browse with status 0"
  tt_check_shell_usable "after $1"
}

# The offsets (from 0) at which two files differ, one a line.
differences() { cmp -l "$1" "$2" | awk '{ print $1 - 1 }'; }
record_at() { echo $((353 + ($1 - 1) * 194)); }
field_at() {  # record, field offset in the image
  echo $(($(record_at "$1") + 1 + $2))
}

# ---- The golden screens at both sizes ----
for size in 80x24 132x43; do
  catalogue
  tt_start "${size%x*}" "${size#*x}"
  browse
  tt_keys Down
  wait_screen "grid_$size" "$size grid"
  tt_keys Enter
  wait_screen "form_$size" "$size form"
  # Two lines down in the memo pane (at 132 x 43 the text fits: nothing moves).
  tt_keys Tab
  tt_send Down Down
  wait_screen "form_scrolled_$size" "$size memo pane scrolled"
  tt_keys Escape /
  tt_type 京都
  wait_screen "search_$size" "$size search as you type"
  tt_keys Enter f
  tt_type 音楽
  tt_keys Enter
  wait_screen "filter_$size" "$size filter"
  tt_keys Escape Right Right Right Right Right Right ]
  wait_screen "sort_$size" "$size sort"
  tt_keys Left Left F
  wait_screen "counts_$size" "$size counts"
  tt_keys Escape
  quit_browser "the $size views"
  # An edit, a mark, and a conflict, from a fresh start.
  browse
  tt_keys Right Right Right Right Down e C-u
  tt_type 私の値
  wait_screen "edit_$size" "$size edit line"
  tt_keys Enter Up d
  # Another program changes record 4 between the browser's read and its save.
  run set "$W/CAT.DBF" 4 FIELD_A=他の値
  tt_keys C-s
  wait_screen "conflicts_$size" "$size conflict after a save"
  tt_keys Enter
  wait_screen "conflict_form_$size" "$size conflict in the form"
  show=$("$P" show "$W/CAT.DBF" 3 4 2>&1)
  grep -q "他の値" <<<"$show" || tt_fail "$size: the other program's value of record 4 was not kept: $show"
  grep -q "私の値" <<<"$show" && tt_fail "$size: the browser's value of record 4 was written over the other's"
  [ "$("$P" show "$W/CAT.DBF" 3 --json | grep -c '"deleted":true')" = 1 ] ||
    tt_fail "$size: the mark of record 3 was not saved"
  # Keep mine: the next save writes it over the other program's value.
  tt_keys o C-s
  tt_wait_text "1 record saved" 10 || tt_fail "$size: the change kept was not saved"
  "$P" show "$W/CAT.DBF" 4 | grep -q "私の値" || tt_fail "$size: the change kept is not in record 4"
  quit_browser "the $size screens"
done

# ---- Edits saved write exactly their bytes; undo and a quit without a save none ----
catalogue
tt_start 80 24
cp "$W/CAT.DBF" "$TT_TMP/before.DBF"
browse
tt_keys Down Right Right Right Right e C-u
tt_type 新しい分類
tt_keys Enter Home d
tt_keys C-s
tt_wait_text "2 records saved" 10 || tt_fail "save: two records were not saved"
allowed_a=$(field_at 4 33)
bad=0
while read -r at; do
  if [ "$at" -ge 1 ] && [ "$at" -le 3 ]; then continue; fi                         # the header's date
  if [ "$at" -ge "$allowed_a" ] && [ "$at" -lt $((allowed_a + 30)) ]; then continue; fi  # record 4, 分類
  [ "$at" -eq "$(record_at 3)" ] && continue                                         # record 3's flag
  bad=1
  tt_fail "save: byte $at changed, outside the fields edited"
done < <(differences "$TT_TMP/before.DBF" "$W/CAT.DBF")
"$P" show "$W/CAT.DBF" 4 | grep -q "分類      新しい分類\|新しい分類" || tt_fail "save: pelmo show does not show the new value"
"$P" check "$W/CAT.DBF" >/dev/null || tt_fail "save: pelmo check finds problems"
cp "$W/CAT.DBF" "$TT_TMP/saved.DBF"
stamp=$(stat -c %Y.%y "$W/CAT.DBF")
# Undo before the save, then a change left unsaved at the quit: nothing written.
tt_keys Down e C-u
tt_type undone
tt_keys Enter u C-s
tt_wait_text "nothing to save" 10 || tt_fail "undo: the save after undo found something to save"
tt_keys e C-u
tt_type "not saved"
tt_keys Enter q
tt_wait_text "1 change is not saved" 10 || tt_fail "quit: the change was not offered for saving"
tt_keys n
tt_wait_line '^EXIT=0$' 10 || tt_fail "quit without saving: pelmo browse did not end"
cmp -s "$TT_TMP/saved.DBF" "$W/CAT.DBF" || tt_fail "undo or a quit without saving changed the table"
[ "$(stat -c %Y.%y "$W/CAT.DBF")" = "$stamp" ] || tt_fail "undo or a quit without saving touched the table"
tt_check_shell_usable "after the edits"

# ---- A memo text edited in $VISUAL: the terminal goes to the editor and comes back ----
catalogue
editor=$TT_TMP/editor.sh
printf '#!/bin/sh\nprintf "%%s\\n" "edited in the editor" >> "$1"\n' > "$editor"
chmod +x "$editor"
tt_run "cd '$W' && VISUAL='$editor' '$P' browse CAT.DBF; echo EXIT=\$?"
tt_wait_text "CAT.DBF  1 of" 10 || tt_fail "memo: the grid did not appear"
tt_keys m
tt_wait_text "a new memo text, not saved yet" 10 || tt_fail "memo: the edited text is not a change"
tt_keys Enter
tt_wait_text "edited in the editor" 10 || tt_fail "memo: the form does not show the edited text"
tt_keys C-s
tt_wait_text "1 record saved" 10 || tt_fail "memo: the text was not saved"
[ "$("$P" memo "$W/CAT.DBF" 3)" = $'短いメモ。\nedited in the editor' ] ||
  tt_fail "memo: pelmo memo shows [$("$P" memo "$W/CAT.DBF" 3)]"
"$P" check "$W/CAT.DBF" >/dev/null || tt_fail "memo: pelmo check finds problems after the save"
quit_browser "the memo edit"

# ---- SIGTERM and SIGHUP give the terminal back ----
for sig in TERM HUP; do
  browse
  pid=$(tt_child_pid)
  [ -n "$pid" ] && kill -"$sig" "$pid"
  status=$((128 + $(kill -l "$sig")))
  tt_wait_line "^EXIT=$status\$" 10 || tt_fail "SIG$sig did not end pelmo browse with status $status"
  tt_check_shell_usable "after SIG$sig"
done

# ---- Ctrl-Z and SIGTSTP, then fg: the whole screen and the keys come back ----
catalogue
for how in key signal; do
  browse
  tt_keys Down
  wait_screen grid_80x24 "before the stop ($how)"
  if [ "$how" = key ]; then
    tt_send C-z
  else
    kill -TSTP "$(tt_child_pid)"
  fi
  tt_wait_line 'Stopped' 10 || tt_fail "stop by $how: the shell did not report the job stopped"
  tt_check_shell_usable "while pelmo browse is stopped ($how)"
  tt_run fg
  wait_screen grid_80x24 "after fg ($how)"
  [ "$(tt_pane '#{alternate_on}')" == 1 ] || tt_fail "stop by $how: the alternate screen is not back after fg"
  tt_keys Enter
  wait_screen form_80x24 "a key after fg ($how)"
  tt_keys Escape q
  # After fg the shell goes on with the next command line only.
  tt_wait_text '$ ' 10 || true
  tt_run "echo EXIT=\$?"
  tt_wait_line '^EXIT=0$' 10 || tt_fail "stop by $how: q after fg did not end pelmo browse with status 0"
  tt_check_shell_usable "after the stop by $how"
done

# ---- A resize draws the whole screen in the new size; a terminal too small says so ----
browse
tt_keys Down
tt_resize 132 43
wait_screen grid_132x43 "resized to 132 x 43"
tt_resize 70 20
tt_wait_text "the terminal is 70x20: pelmo browse needs 80x24" 10 || tt_fail "resize: a terminal too small is not told"
tt_resize 80 24
wait_screen grid_80x24 "resized back to 80 x 24"
quit_browser "the resizes"
tt_start 70 20
tt_run "cd '$W' && '$P' browse CAT.DBF; echo EXIT=\$?"
tt_wait_line '^EXIT=1$' 10 || tt_fail "a terminal of 70 x 20: pelmo browse did not refuse with status 1"
tt_screen_joined | grep -qF "pelmo browse needs at least 80 columns and 24 rows (this terminal has 70x20)" ||
  tt_fail "a terminal of 70 x 20: the refusal does not say why"

# ---- Colour, NO_COLOR, --read-only ----
tt_start 80 24
browse
tt_tmux capture-pane -p -e -t "$TT_SESSION" | grep -q $'\e\\[[0-9;]*3[0-7]' || tt_fail "colour: no colour is drawn"
quit_browser "the colours"
NO_COLOR=1 browse --read-only
tt_tmux capture-pane -p -e -t "$TT_SESSION" | grep -q $'\e\\[[0-9;]*[34][0-7]m' && tt_fail "NO_COLOR: colours are drawn"
tt_tmux capture-pane -p -e -t "$TT_SESSION" | grep -q $'\e\\[[0-9;]*7' || tt_fail "NO_COLOR: the cursor's line is not in reverse"
tt_key_rings d
tt_wait_text "read-only: opened with --read-only" 5 || tt_fail "--read-only: a mark is not refused"
quit_browser "--read-only"

exit $((TT_FAILS > 0))
