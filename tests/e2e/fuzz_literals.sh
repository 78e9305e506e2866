#!/bin/bash
# The fuzz build compiles a copy of the tree whose narrow literals hold
# octal escapes of their CP932 bytes (tests/fuzz/cp932_literals.py), because
# clang knows no CP932 execution charset.  The copy must compile to the very
# bytes the shipped build gives: every program source with a non-ASCII byte
# is compiled by g++ twice, as shipped (-fexec-charset=CP932 over the tree)
# and as the fuzz build sees it (the copy, no charset option), and the two
# object files must be the same to the byte.
# Usage: bash fuzz_literals.sh <bin dir>
source "$(dirname "$0")/lib/cli.sh"
cli_init fuzz_literals "${1:-}"
root=$(cd "$(dirname "$0")/../.." && pwd)
command -v python3 >/dev/null || cli_skip "python3 is not installed"
folders="host term db jobs console maint convert pelmo tools"
python3 "$root/tests/fuzz/cp932_literals.py" "$root" "$tmp/copy" $folders tests || fail "the copy could not be made"

cd "$root" || exit 1
sources=$(find $folders -name '*.cpp' -exec grep -lP '[^\x00-\x7F]' {} + | sort)
[ -n "$sources" ] || fail "no source with a non-ASCII byte was found under $root"
compare() {  # source
  local src=$1 obj
  obj=$(printf '%s' "$src" | tr '/' '_')
  g++ -std=c++20 -O1 -g0 -fexec-charset=CP932 -I"$root" -c "$root/$src" -o "$tmp/$obj.shipped" || return 1
  g++ -std=c++20 -O1 -g0 -I"$tmp/copy" -c "$tmp/copy/$src" -o "$tmp/$obj.fuzzed" || return 1
  cmp -s "$tmp/$obj.shipped" "$tmp/$obj.fuzzed"
}
export -f compare
export root tmp
while read -r src; do
  [ -n "$src" ] && fail "$src: the copy for the fuzz build compiles to other bytes than the shipped source (or did not compile)"
done < <(printf '%s\n' $sources | xargs -P "$(nproc)" -I{} bash -c 'compare "$1" || echo "$1"' _ {})
# A planted literal that the copy must escape, second byte 5Ch included.
printf 'const char s[] = "表ソ";\n' > "$tmp/plant.cpp"
mkdir -p "$tmp/plant_src" && cp "$tmp/plant.cpp" "$tmp/plant_src/p.cpp"
python3 "$root/tests/fuzz/cp932_literals.py" "$tmp" "$tmp/plant_copy" plant_src
grep -qF 'const char s[] = "\225\134\203\134";' "$tmp/plant_copy/plant_src/p.cpp" ||
  fail "the planted literal was copied as: $(cat "$tmp/plant_copy/plant_src/p.cpp")"
cli_end
