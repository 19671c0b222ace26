#!/usr/bin/env bash
# windows_sfx_test.sh BIN CHILD OBJDUMP WINE_RUN: the Windows self-extracting program under
# wine. BIN holds UNLHA32.DLL, the stub lzhsfx.exe beside it and unlha_run.exe (which runs
# command lines through the DLL); CHILD is a program that writes its folder and arguments to
# child.log there and ends with status 3; it is the auto-run entry. The programs are made by the
# DLL's s command as the window's fourth button makes them, then run: --list, --to with
# --no-run, the default (a new folder beside the program, the entry started through the
# shell and waited for), and entries that must not start. The stub may import only DLLs the
# system always takes from its own folder (known DLLs), never one a planted copy beside it
# could replace.
set -uo pipefail
bin=$(readlink -f "$1") child=$(readlink -f "$2") objdump=$3 runner=$4
# Inside the build folder: the runner finds its wine prefix from the program's place.
mkdir -p "$bin/../test-work"
work=$(mktemp -d "$(readlink -f "$bin/../test-work")/sfx.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The Windows form of a path of this machine, as wine maps it (drive Z: is /).
winpath() {
  local path
  path=$(readlink -f "$1")
  printf 'Z:%s' "${path//\//\\}"
}

# sfx NAME AUTO-RUN-LINE: an archive of tree/ with the "$" entry, made into NAME.EXE.
sfx() {
  local name=$1 line=$2
  rm -rf tree "$name.lzh" "$name.EXE"
  mkdir -p tree/sub
  cp "$child" tree/run.exe
  printf 'deep\n' >tree/sub/x.txt
  printf '%s\r\n' "$line" >'tree/$'
  "$runner" "$bin/unlha_run.exe" \
    "a -gx11 -gw4 -x1 -r2 \"$(winpath .)\\$name.lzh\" \"$(winpath tree)\\\"" \
    "s -gx11 -gw4 \"$(winpath .)\\$name.lzh\" -x1 -r2 -gr\"$name.EXE\"" >"$name.report" 2>&1 ||
    fail "$name: the DLL could not make it: $(cat "$name.report")"
}

# run WHAT CODE PROGRAM ARGUMENT...: one run with its output in out.txt and err.txt.
run() {
  local what=$1 code=$2
  shift 2
  "$runner" "$@" >out.txt 2>err.txt
  local got=$?
  [ "$got" = "$code" ] || fail "$what: exit $got, not $code; out: $(cat out.txt) err: $(cat err.txt)"
}

has() {
  grep -qF -- "$2" "$3" || fail "$1: no '$2' in $3: '$(cat "$3")'"
}

sfx ABC '$Command="run.exe"'
[ -f ABC.EXE ] || { echo "FAIL: no ABC.EXE: $(cat ABC.report)"; exit 1; }

# Imports: the known DLLs of every Windows version the toolchain targets, nothing else.
known='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|shlwapi|msvcrt|ws2_32|rpcrt4|sechost|imm32|setupapi|combase)\.dll$'
"$objdump" -p ABC.EXE | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' >imports.txt
[ -s imports.txt ] || fail "no import table read from ABC.EXE"
while read -r dll; do
  [[ $dll =~ $known ]] || fail "ABC.EXE imports $dll, which a copy beside it could replace"
done <imports.txt

run "--list" 0 ./ABC.EXE --list
for text in run.exe sub/x.txt "auto-run: run.exe"; do has "--list" "$text" out.txt; done
[ ! -e ABC ] || fail "--list extracted something"

run "--to --no-run" 0 ./ABC.EXE --to "$(winpath .)\\out" --no-run
[ -f out/run.exe ] && cmp -s out/sub/x.txt tree/sub/x.txt || fail "--to: out/ holds $(find out)"
[ ! -e out/child.log ] || fail "--no-run started the entry"
has "--no-run" "(not started)" out.txt

# Started from another folder: the entry runs in the new folder beside the program.
mkdir elsewhere
cd elsewhere || exit 1
run "default" 0 ../ABC.EXE
cd .. || exit 1
[ -f ABC/sub/x.txt ] || fail "default: not extracted beside the program: $(find . -name x.txt)"
[ "$(head -n 1 ABC/child.log 2>/dev/null | tr -d '\r')" = "$(winpath ABC)" ] ||
  fail "default: the entry did not run in $(winpath ABC): '$(cat ABC/child.log 2>/dev/null)'"
has "default" "$(winpath ABC)\\run.exe ended with status 3" elsewhere/err.txt

# Entries that name no file this run extracted inside the target: refused, nothing started.
for line in '$Command="..\run.exe"' '$Command="missing.exe"' '$Command="C:\windows\notepad.exe"'; do
  sfx BAD "$line"
  rm -rf BAD
  run "$line" 0 ./BAD.EXE
  [ -f BAD/run.exe ] || fail "$line: the files were not extracted"
  [ ! -e BAD/child.log ] && [ ! -e child.log ] || fail "$line: something was started"
  has "$line" "refused" err.txt
done

[ "$failures" = 0 ] && echo "all Windows self-extracting cases passed"
exit $((failures > 0))
