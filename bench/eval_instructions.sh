#!/usr/bin/env bash
# Instructions per iteration of bench/eval's loops, zef beside python3 (Debian's
# /usr/bin/python3), counted by callgrind:
# each program at two sizes, the difference of the totals over the
# difference of the sizes, so start-up drops out. Counts do not depend on
# the machine's load, as times do; bench/fib_instructions.sh counts fib.
#
#   bench/eval_instructions.sh [path/to/zef]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zef="${1:-$root/build/zef}"
command -v valgrind > /dev/null || { echo "valgrind is not installed"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

count() {  # runner, extension, program text with N for the size: instructions an iteration
  local runner="$1" ext="$2" body="$3" big=200000 small=100000
  printf '%s\n' "${body//N/$big}" > "$tmp/a.$ext"
  printf '%s\n' "${body//N/$small}" > "$tmp/b.$ext"
  local a b
  a=$(instructions $runner "$tmp/a.$ext"); b=$(instructions $runner "$tmp/b.$ext")
  echo $(( (a - b) / (big - small) ))
}

# name, the zef program, the same program in python3
per_iteration() {
  printf '%-28s zef %6d   python3 %6d   instructions an iteration\n' "$1" \
    "$(count "$zef" zef "Zef []
$2")" "$(count /usr/bin/python3 py "$3")"
}

per_iteration "loop [n: n + 1]" 'n: 0 loop N [n: n + 1]' \
  $'n = 0\nfor _ in range(N):\n    n = n + 1'
per_iteration "loop [n: f n 1]" 'f: func [a b] [a] n: 0 loop N [n: f n 1]' \
  $'def f(a, b):\n    return a\nn = 0\nfor _ in range(N):\n    n = f(n, 1)'
per_iteration "repeat [append s {ab}]" 's: copy {} repeat i N [append s {ab}]' \
  $'def g():\n    s = ""\n    for i in range(1, N + 1):\n        s += "ab"\ng()'
per_iteration "repeat [append b i % 1000]" 'b: copy [] repeat i N [append b i % 1000]' \
  $'b = []\nfor i in range(1, N + 1):\n    b.append(i % 1000)'
per_iteration "foreach [n: n + x]" 'b: append/dup copy [] 1 N n: 0 foreach x b [n: n + x]' \
  $'b = [1] * N\nn = 0\nfor x in b:\n    n = n + x'
per_iteration "remove-each [odd? x]" 'b: append/dup copy [] 1 N remove-each x b [odd? x]' \
  $'b = [1] * N\nb = [x for x in b if x % 2 == 0]'
