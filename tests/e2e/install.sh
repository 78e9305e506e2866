#!/usr/bin/env bash
# Installs into a temporary DESTDIR and checks the files that arrive, and that
# the manual pages render without warnings; then make install-files and make
# uninstall with several DESTDIR and PREFIX pairs.
set -euo pipefail
bin_dir=$1
build_dir=$(dirname "$bin_dir")
stage=$(mktemp -d /tmp/install-stage-XXXXXX)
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
  for f in usr/local/bin/pelmo usr/local/share/man/man1/pelmo.1 usr/local/share/bash-completion/completions/pelmo; do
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

# make install / make uninstall: each uninstall removes exactly what the
# install with the same DESTDIR and PREFIX wrote.  "real" stands for an
# install without DESTDIR (under a private PREFIX), next to two staged ones.
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/install-work-XXXXXX)
trap 'rm -rf "$stage" "$work"' EXIT
prefix="$work/prefix"
files=(bin/Pelmaint bin/PELMOTXT bin/pelmo-sample share/man/man1/Pelmaint.1 share/man/man1/PELMOTXT.1 share/man/man1/pelmo-sample.1)
mk() { make -s --no-print-directory -C "$src" BUILD="$build_dir" "$@"; }
# present <root> <yes|no> <what>: every installed file is (or is not) there.
present() {
  local f
  for f in "${files[@]}"; do
    if [ "$2" = yes ] && [ ! -e "$1$prefix/$f" ]; then echo "$3: $1$prefix/$f is missing"; fail=1; fi
    if [ "$2" = no ] && [ -e "$1$prefix/$f" ]; then echo "$3: $1$prefix/$f is still there"; fail=1; fi
  done
}
mk install-files PREFIX="$prefix" >/dev/null
mk install-files DESTDIR="$work/stage-a" PREFIX="$prefix" >/dev/null
mk install-files DESTDIR="$work/stage-b" PREFIX="$prefix" >/dev/null
mk install-files DESTDIR="$work/stage-a" PREFIX="$prefix/other" >/dev/null
echo mine >"$work/stage-a$prefix/bin/mine"
present "" yes "after the installs"
present "$work/stage-a" yes "after the installs"
present "$work/stage-b" yes "after the installs"

mk uninstall DESTDIR="$work/stage-a" PREFIX="$prefix" >/dev/null
present "$work/stage-a" no "uninstall of stage a"
present "" yes "uninstall of stage a (the install without DESTDIR)"
present "$work/stage-b" yes "uninstall of stage a (stage b)"
[ -e "$work/stage-a$prefix/other/bin/PELMOTXT" ] || { echo "uninstall of stage a removed the install under another PREFIX"; fail=1; }
[ -e "$work/stage-a$prefix/bin/mine" ] || { echo "uninstall of stage a removed a file it did not install"; fail=1; }

# Once more, and for a DESTDIR never installed to: nothing is removed.
out=$(mk uninstall DESTDIR="$work/stage-a" PREFIX="$prefix")
grep -q "nothing to uninstall" <<<"$out" || { echo "a second uninstall of stage a said: $out"; fail=1; }
mk uninstall DESTDIR="$work/never" PREFIX="$prefix" >/dev/null
present "" yes "uninstall of a DESTDIR never installed to"
present "$work/stage-b" yes "uninstall of a DESTDIR never installed to"

mk uninstall PREFIX="$prefix" >/dev/null
present "" no "uninstall without DESTDIR"
present "$work/stage-b" yes "uninstall without DESTDIR (stage b)"
mk uninstall DESTDIR="$work/stage-b" PREFIX="$prefix" >/dev/null
present "$work/stage-b" no "uninstall of stage b"
mk uninstall DESTDIR="$work/stage-a" PREFIX="$prefix/other" >/dev/null
[ ! -e "$work/stage-a$prefix/other/bin/PELMOTXT" ] || { echo "uninstall of stage a, other PREFIX, left PELMOTXT"; fail=1; }
exit $fail
