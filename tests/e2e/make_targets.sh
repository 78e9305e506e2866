#!/bin/bash
# The Makefile's entry points on a new build folder: `make run` builds
# Pelmaint alone and starts it, `make build` builds the programs and no test
# or benchmark, and both say in one line that pelmo is not built, and what
# to install, when the SQLite library is missing (configured as if it were).
# Without GoogleTest `make test` stops at once with one line that says what
# to install, before building anything.
# Usage: bash make_targets.sh <bin dir>
set -u
BIN=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/lib/tmux_term.sh"
tt_init
# The compiler cache, where there is one, keeps the builds below short.
launcher=""
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache

build="$TT_TMP/no-gtest"
make -s --no-print-directory -C "$src" test BUILD="$build" CMAKE_ARGS="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON $launcher" \
  >"$TT_TMP/test.out" 2>"$TT_TMP/test.err"
rc=$?
[ $rc -ne 0 ] || tt_fail "make test without GoogleTest: status 0"
[ ! -s "$TT_TMP/test.out" ] || tt_fail "make test without GoogleTest printed on standard output: $(head -n 3 "$TT_TMP/test.out")"
[ "$(wc -l <"$TT_TMP/test.err")" -eq 1 ] && grep -q 'install libgtest-dev' "$TT_TMP/test.err" ||
  tt_fail "make test without GoogleTest: expected one line naming libgtest-dev, got: $(head -n 5 "$TT_TMP/test.err")"
[ ! -e "$build/bin/PELMOTXT" ] && [ ! -e "$build/bin/Pelmaint" ] || tt_fail "make test without GoogleTest built the programs"

build="$TT_TMP/no-sqlite"
args="-DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON $launcher"
note='pelmo is not built: .*install libsqlite3-dev'
built_tests() { ls "$build/bin" | grep -E '_tests$|^bench_' | head -n 3 | tr '\n' ' '; }

# make run: the build output scrolls by in the pane, then the menu; the
# note about pelmo is there again once Pelmaint has given the screen back.
tt_start 80 25
tt_run "make -s --no-print-directory -C '$src' run BUILD='$build' CMAKE_ARGS='$args' JOBS=3; echo EXIT=\$?"
for ((i = 0; i < 280 * 10; i++)); do
  tt_screen | grep -qE 'ファイルメンテナンス|^EXIT=[0-9]' && break
  sleep 0.1
done
tt_screen | grep -qF "ファイルメンテナンス" || tt_fail "make run did not show the menu"
tt_keys Escape
tt_wait_line '^EXIT=[0-9]+' 20 || tt_fail "Pelmaint did not end after Esc"
tt_screen | grep -q '^EXIT=0' || tt_fail "make run ended with $(tt_screen | grep -o 'EXIT=[0-9]*')"
tt_screen_joined | grep -q "$note" || tt_fail "make run without the SQLite library did not say that pelmo is not built"
[ -x "$build/bin/Pelmaint" ] || tt_fail "make run did not build Pelmaint"
for p in PELMOTXT pelmo-sample; do
  [ ! -e "$build/bin/$p" ] || tt_fail "make run built $p, which it does not run"
done
[ -z "$(built_tests)" ] || tt_fail "make run built tests or benchmarks: $(built_tests)"

# make build: the programs, and the one line about pelmo on standard error.
make -s --no-print-directory -C "$src" build BUILD="$build" CMAKE_ARGS="$args" JOBS=3 >"$TT_TMP/build.out" 2>"$TT_TMP/build.err"
rc=$?
[ $rc -eq 0 ] || tt_fail "make build: status $rc: $(tail -n 5 "$TT_TMP/build.err")"
[ "$(grep -c "$note" "$TT_TMP/build.err")" -eq 1 ] ||
  tt_fail "make build without the SQLite library: expected one line naming libsqlite3-dev, got: $(head -n 5 "$TT_TMP/build.err")"
for p in PELMOTXT Pelmaint pelmo-sample; do
  [ -x "$build/bin/$p" ] || tt_fail "make build did not build $p"
done
[ ! -e "$build/bin/pelmo" ] || tt_fail "pelmo was built without the SQLite library"
[ -z "$(built_tests)" ] || tt_fail "make build built tests or benchmarks: $(built_tests)"
: "$BIN"
exit $((TT_FAILS > 0))
