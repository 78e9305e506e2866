#!/usr/bin/env bash
# Run every fuzz target for a bounded time over a scratch copy of its seed
# corpus.  A crash, leak or hang fails the run; the input that caused it is
# kept in tests/fuzz/corpus/<target>/ so it is replayed by the normal tests.
set -euo pipefail
bin=$(cd "$1" && pwd)
seconds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for fuzzer in "$bin"/fuzz_*; do
  name=$(basename "$fuzzer")
  short=${name#fuzz_}
  work=$(mktemp -d)
  cp "$here/corpus/$short"/* "$work"/ 2>/dev/null || true
  echo "== $name for ${seconds}s"
  if ! (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
          -artifact_prefix="$here/corpus/$short/" "$work" 2>&1 | tail -n 3); then
    echo "$name found a failure; the input is in tests/fuzz/corpus/$short/"
    status=1
  fi
  rm -rf "$work"
done
exit $status
