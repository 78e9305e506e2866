# Shell helpers for the end-to-end tests of programs run without a terminal.
#
# Source this file, then:
#   cli_init <name> <bin dir>   once per script: $bin, a scratch directory $tmp
#                               removed at the end, and the counter of fail
#   fail <message>              print the message and count a failure
#   cli_end                     print the outcome; exit 1 when anything failed
#   cli_skip <reason>           print why the script cannot run here and end
#                               it with status 77, which ctest reports as
#                               skipped (never as passed)
set -u

# The status a script ends with when it cannot run here (tests/CMakeLists.txt
# gives it to ctest as SKIP_RETURN_CODE).
CLI_SKIPPED=77

cli_init() {
  CLI_NAME=$1
  bin=${2:?bin dir}
  # Why a dash before the random part: a dot there could make the folder's
  # name hold ".DBF" in some case spelling, which the jobs' name checks find
  # anywhere in a path.
  tmp=$(mktemp -d "/tmp/$CLI_NAME-XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  fails=0
}

fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

cli_skip() {
  echo "${CLI_NAME:-test}: skipped: $*"
  exit "$CLI_SKIPPED"
}

cli_end() {
  if [ "$fails" -ne 0 ]; then
    echo "$fails check(s) failed"
    exit 1
  fi
  echo "$CLI_NAME: all checks passed"
  exit 0
}
