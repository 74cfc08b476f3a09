#!/usr/bin/env bash
# Instructions per call of a recursive fib, counted by callgrind (Debian's
# valgrind): the same program for fib 20 and fib 15, the difference of the
# two totals over the difference of their call counts, so start-up and the
# rest of the run drop out. zef against python3 (and lua5.4 when it is
# installed). Counts, unlike times, do not depend on the machine's load.
#
#   bench/fib_instructions.sh [path/to/zef]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zef="${1:-$root/build/zef}"
command -v valgrind > /dev/null || { echo "valgrind is not installed"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# calls of fib n: 2 * fib(n + 1) - 1
calls() { /usr/bin/python3 -c "a,b=0,1
for _ in range($1 + 1): a,b=b,a+b
print(2*a-1)"; }

instructions() {  # instructions of a run of the command
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

per_call() {  # name, then a function making the program file for n
  local name="$1" make="$2" runner="$3"
  "$make" 20 > "$tmp/a"; "$make" 15 > "$tmp/b"
  local a b
  a=$(instructions $runner "$tmp/a"); b=$(instructions $runner "$tmp/b")
  local n=$(( $(calls 20) - $(calls 15) ))
  printf '%-8s %6d instructions per fib call\n' "$name" $(( (a - b) / n ))
}

zef_program() { printf 'Zef []\nfib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]]\nprint fib %s\n' "$1"; }
python_program() { printf 'def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nprint(fib(%s))\n' "$1"; }
lua_program() { printf 'local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nprint(fib(%s))\n' "$1"; }

# The interpreter itself, not a launcher script standing in for it.
python=/usr/bin/python3
per_call zef zef_program "$zef"
per_call python3 python_program "$python"
if command -v lua5.4 > /dev/null; then per_call lua5.4 lua_program lua5.4; fi
