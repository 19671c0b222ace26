#!/usr/bin/env bash
# install_test.sh STEP BUILD_DIR WORK_DIR C_COMPILER
# The installed tree as another program sees it. Steps:
#   install     cmake --install BUILD_DIR into WORK_DIR/prefix (an empty folder)
#   pkg-config  compile uses_library.c with `pkg-config --cflags --libs unlha32`, run it, then
#               run the installed lzh on what it wrote
#   cmake       build uses_library.c with find_package(unlha32), run it
# Exit status 77 (skipped) when pkg-config or the C compiler is missing. LZH_TEST_SANITIZED=1:
# the build is sanitized; the program is compiled with the sanitizers too (a sanitized library
# needs their runtime in the program), and the installed lzh is not run alone, because the
# sanitizers' dlopen makes itself the caller, so the platform layer's run path is not searched.
set -euo pipefail
step=$1 build=$2 work=$3 cc=$4
sanitized=${LZH_TEST_SANITIZED:-0}
extra=
[ "$sanitized" = 1 ] && extra=-fsanitize=address,undefined
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

skip() { echo "SKIPPED: $*"; exit 77; }
command -v "$cc" >/dev/null || skip "no C compiler ($cc)"

# Runs the program in a fresh folder with a file to pack; the library is found through
# LD_LIBRARY_PATH as for any library outside the loader's folders, the platform layer
# through the library's own run path.
run_uses_library() {
  local program=$1 folder=$work/run-$step
  rm -rf "$folder" && mkdir -p "$folder" && cd "$folder"
  printf 'packed through the installed library\n%.0s' {1..50} > input.txt
  LD_LIBRARY_PATH=$prefix/lib "$program" input.txt
  [ -s packed.EXE ] || { echo "no self-extracting program written"; exit 1; }
}

case $step in
install)
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  ;;
pkg-config)
  command -v pkg-config >/dev/null || skip "no pkg-config"
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # The flags alone must be enough: no include or library folder of the build tree.
  flags=$(pkg-config --cflags --libs unlha32)
  echo "pkg-config --cflags --libs unlha32: $flags"
  # shellcheck disable=SC2086 # the flags are words
  "$cc" -Wall -Werror $extra -o "$work/uses_library" "$here/uses_library.c" $flags
  run_uses_library "$work/uses_library"
  # The installed front end finds the installed library by itself (no environment).
  if [ "$sanitized" = 1 ]; then
    echo "sanitized build: the installed lzh is not run without LD_LIBRARY_PATH"
  else
    env -u LD_LIBRARY_PATH "$prefix/bin/lzh" t packed.lzh
  fi
  ;;
cmake)
  rm -rf "$work/consumer"
  cmake -S "$here/consumer" -B "$work/consumer" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_C_FLAGS="$extra" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/consumer" >/dev/null
  run_uses_library "$work/consumer/uses_library"
  ;;
*)
  echo "unknown step $step"; exit 2
  ;;
esac
