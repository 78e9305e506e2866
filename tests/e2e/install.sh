#!/usr/bin/env bash
# Installs into a temporary DESTDIR and checks the files that arrive, and that
# both manual pages render without warnings.
set -euo pipefail
bin_dir=$1
build_dir=$(dirname "$bin_dir")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr/local >/dev/null

fail=0
for f in usr/local/bin/Pelmaint usr/local/bin/PELMOTXT usr/local/bin/pelmo-sample usr/local/share/man/man1/Pelmaint.1 usr/local/share/man/man1/PELMOTXT.1 usr/local/share/man/man1/pelmo-sample.1; do
  if [ ! -e "$stage/$f" ]; then echo "missing after install: $f"; fail=1; fi
done
for f in usr/local/bin/Pelmaint usr/local/bin/PELMOTXT; do
  [ -x "$stage/$f" ] || { echo "not executable: $f"; fail=1; }
done

# pelmo is built and installed when the system's SQLite library is there.
if [ -e "$bin_dir/pelmo" ]; then
  for f in usr/local/bin/pelmo usr/local/share/man/man1/pelmo.1; do
    [ -e "$stage/$f" ] || { echo "missing after install: $f"; fail=1; }
  done
fi

# The installed converter runs: without arguments it shows its usage and exits 1.
set +e
"$stage/usr/local/bin/PELMOTXT" >/dev/null 2>&1
status=$?
set -e
[ "$status" = 1 ] || { echo "installed PELMOTXT without arguments exited $status, expected 1"; fail=1; }

if command -v man >/dev/null; then
  for page in "$stage"/usr/local/share/man/man1/*.1; do
    warnings=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then echo "warnings rendering $(basename "$page"):"; echo "$warnings"; fail=1; fi
    text=$(LANG=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES FILES; do
      grep -q "^$section" <<<"$text" || { echo "$(basename "$page") has no $section section"; fail=1; }
    done
  done
else
  echo "man is not installed"; fail=1
fi
exit $fail
