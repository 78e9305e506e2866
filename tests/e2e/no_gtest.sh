#!/bin/bash
# Without GoogleTest (configured as if libgtest-dev were missing) `make run`
# builds the programs and starts Pelmaint, and `make test` stops at once with
# one line that says what to install, before building anything.
# Usage: bash no_gtest.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init
build="$TT_TMP/build"
no_gtest=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON

make -s --no-print-directory -C "$src" test BUILD="$build" CMAKE_ARGS="$no_gtest" >"$TT_TMP/test.out" 2>"$TT_TMP/test.err"
rc=$?
[ $rc -ne 0 ] || tt_fail "make test without GoogleTest: status 0"
[ ! -s "$TT_TMP/test.out" ] || tt_fail "make test without GoogleTest printed on standard output: $(head -n 3 "$TT_TMP/test.out")"
[ "$(wc -l <"$TT_TMP/test.err")" -eq 1 ] && grep -q 'install libgtest-dev' "$TT_TMP/test.err" ||
  tt_fail "make test without GoogleTest: expected one line naming libgtest-dev, got: $(head -n 5 "$TT_TMP/test.err")"
[ ! -e "$build/bin/PELMOTXT" ] && [ ! -e "$build/bin/Pelmaint" ] || tt_fail "make test without GoogleTest built the programs"

# make run: the build output scrolls by in the pane, then the menu.
tt_start 80 25
tt_run "make -s --no-print-directory -C '$src' run BUILD='$build' CMAKE_ARGS='$no_gtest' JOBS=3; echo EXIT=\$?"
for ((i = 0; i < 280 * 10; i++)); do
  tt_screen | grep -qE 'ファイルメンテナンス|^EXIT=' && break
  sleep 0.1
done
tt_screen | grep -qF "ファイルメンテナンス" || tt_fail "make run without GoogleTest did not show the menu"
tt_keys Escape
tt_wait_line '^EXIT=[0-9]+' 20 || tt_fail "Pelmaint did not end after Esc"
tt_screen | grep -q '^EXIT=0' || tt_fail "make run ended with $(tt_screen | grep -o 'EXIT=[0-9]*')"
for p in PELMOTXT Pelmaint pelmo-sample; do
  [ -x "$build/bin/$p" ] || tt_fail "make run without GoogleTest did not build $p"
done
if ls "$build/bin" | grep -q '_tests$'; then tt_fail "test programs were built without GoogleTest"; fi
: "$BIN"
exit $((TT_FAILS > 0))
