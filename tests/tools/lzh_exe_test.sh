#!/usr/bin/env bash
# lzh_exe_test.sh LZH_EXE WINE_RUN: lzh.exe as a process under wine, in a table of cases
# (locale, standard input, arguments; exit code, standard output and error), then the files it
# left. Arguments reach it as UTF-16 (wine converts the Unix ones), the library gets them in
# the ANSI code page: 932 under ja_JP.UTF-8, 1252 under C.UTF-8. Output to a pipe or a file is
# UTF-8 with "\n" line ends, to a console (a pseudo-terminal, which wine makes a console) the
# same text through the wide console API. The data files hold "\r\n", 0x1A and a zero byte,
# which a text-mode stream would change.
set -uo pipefail
exe=$(readlink -f "$1") runner=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

mkdir -p tree/sub
printf 'hi\r\n\x1a\x00end\n' >'tree/表示.txt' # 表 is 95 5C in code page 932
printf 'deep\n' >tree/sub/f.txt
printf 'latin\n' >café.txt
printf 'hangul\n' >한.txt

# check WHAT TEXT FILE: TEXT "=..." is the whole of FILE, "~..." is in it, "" checks nothing.
check() {
  local what=$1 want=$2 file=$3
  case $want in
  =*) [ "$(cat "$file"; printf x)" = "${want#=}x" ] || fail "$what: $file is '$(cat "$file")', not '${want#=}'" ;;
  ~*) grep -qF -- "${want#\~}" "$file" || fail "$what: no '${want#\~}' in $file: '$(cat "$file")'" ;;
  esac
}

# case WHAT LOCALE STDIN CODE STDOUT STDERR ARGUMENT...: one run; LOCALE ja (932) or c (1252);
# STDIN a file or "" for none.
case_() {
  local what=$1 locale=$2 input=${3:-/dev/null} code=$4 out=$5 err=$6
  shift 6
  [ "$locale" = ja ] && locale=ja_JP.UTF-8 || locale=C.UTF-8
  LZH_WINE_LOCALE=$locale "$runner" "$exe" "$@" <"$input" >stdout 2>stderr
  local got=$?
  [ "$got" = "$code" ] || fail "$what: exit $got, not $code; stderr: $(cat stderr)"
  check "$what" "$out" stdout
  check "$what" "$err" stderr
  # Text ends its lines with "\n" alone (a case that checks no text may write data).
  if grep -q $'\r' stderr || { [ -n "$out" ] && grep -q $'\r' stdout; }; then
    fail "$what: a \\r in the output"
  fi
}

try_help="Try 'lzh --help' for more information."
case_ "the versions" ja "" 0 "~library Ver. " "=" --version
case_ "a usage error" ja "" 7 "=" $'=lzh: unknown option --frob\n'"$try_help"$'\n' a --frob x.lzh
case_ "no command" ja "" 7 "=" $'=lzh: no command given\n'"$try_help"$'\n'
case_ "a missing archive" ja "" 2 "=" "~lzh: missing.lzh: cannot open" t missing.lzh
case_ "a folder packed whole, names in UTF-8 on the pipe" ja "" 0 "~added    表示.txt" "=" \
  a t.lzh tree/
case_ "a Japanese name argument selects its member" ja "" 0 "~ 表示.txt" "=" l t.lzh '表示.txt'
# Report lines show paths with the system's separators.
case_ "an archive on standard input" ja t.lzh 0 $'~sub\\f.txt' "=" l -
case_ "a member to standard output, byte for byte" ja "" 0 "" "=" x -O t.lzh '表示.txt'
cmp -s stdout 'tree/表示.txt' || fail "x -O: standard output is not the member's bytes"
case_ "an archive written to standard output" ja "" 0 "" "~-: 3 added" a - tree/
cp stdout piped.lzh
case_ "the same archive read back from standard input" ja piped.lzh 0 "~ 表示.txt" "=" l -
case_ "a target folder, one name missing" ja "" 1 "~extracted 表示.txt" \
  "=lzh: nomatch: no member matches"$'\n' x t.lzh out '表示.txt' nomatch
cmp -s 'out/表示.txt' 'tree/表示.txt' || fail "x: out/表示.txt is not the file packed"
case_ "a name code page 932 lacks is refused, naming it" ja "" 2 "=" \
  "~lzh: 한.txt: has a character the system's ANSI code page lacks" a k.lzh 한.txt
[ ! -e k.lzh ] || fail "a refused name left an archive"
mkdir -p k && cp 한.txt k/
case_ "a name the code page lacks, inside a folder, is packed" ja "" 0 "" "=" a kf.lzh k/
case_ "and shown on standard output by -O" ja "" 0 $'=hangul\n' "=" x -O kf.lzh
case_ "a name within code page 1252" c "" 0 "~added    café.txt" "=" a c.lzh café.txt
case_ "the same name listed in 1252" c "" 0 "~ café.txt" "=" l c.lzh
case_ "a Japanese name is refused in 1252" c "" 2 "=" \
  "~lzh: 表示.txt: has a character the system's ANSI code page lacks" l t.lzh '表示.txt'

# A console: under a pseudo-terminal wine gives the program a console, and the text written
# through the wide console API arrives on the terminal as UTF-8.
shown=$(script -qec "LZH_WINE_LOCALE=ja_JP.UTF-8 '$runner' '$exe' l t.lzh" /dev/null)
case $shown in
*" 表示.txt"*) ;;
*) fail "console: the listing on a console lacks 表示.txt: $shown" ;;
esac

# ... and an archive is never written to it.
shown=$(script -qec "LZH_WINE_LOCALE=ja_JP.UTF-8 '$runner' '$exe' a - tree/" /dev/null)
code=$?
[ "$code" = 2 ] || fail "console: a - exited $code, not 2"
case $shown in
*"lzh: -: will not write an archive to a terminal"*) ;;
*) fail "console: a - did not refuse the terminal: $shown" ;;
esac

# Two writers of one archive at once, both finding no archive or both finding one: they take
# turns (the second says it waits), each ends with 0 and both members are in the archive.
# Large members that do not compress keep the first writing while the second arrives.
head -c 3000000 /dev/urandom >big1.bin
head -c 3000000 /dev/urandom >big2.bin
for round in new new existing existing; do
  rm -f w.lzh
  [ "$round" = new ] || LZH_WINE_LOCALE=C.UTF-8 "$runner" "$exe" a w.lzh café.txt >/dev/null 2>&1
  LZH_WINE_LOCALE=C.UTF-8 "$runner" "$exe" a w.lzh big1.bin >out1 2>err1 &
  first=$!
  LZH_WINE_LOCALE=C.UTF-8 "$runner" "$exe" a W.LZH big2.bin >out2 2>err2 &
  second=$!
  wait $first
  code1=$?
  wait $second
  code2=$?
  [ "$code1$code2" = 00 ] ||
    fail "two writers ($round archive): exits $code1 and $code2; $(cat err1 err2)"
  listed=$(LZH_WINE_LOCALE=C.UTF-8 "$runner" "$exe" l w.lzh 2>&1)
  case $listed in
  *big1.bin*big2.bin* | *big2.bin*big1.bin*) ;;
  *) fail "two writers ($round archive): a member is lost: $listed" ;;
  esac
done

[ "$failures" = 0 ] && echo "all cases pass"
exit $((failures > 0))
