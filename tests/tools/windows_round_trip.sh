#!/bin/sh
# windows_round_trip.sh LINUX_LZH WINDOWS_LZH_EXE [WINE]: WINE runs a Windows program (wine, or
# cmake/toolchains/wine-run.sh, which takes the locale from LZH_WINE_LOCALE).
# An archive written by the Windows lzh.exe (under wine) extracts byte for byte, names included,
# with the Linux lzh and with bsdtar, and one written by the Linux lzh extracts so with lzh.exe,
# in ANSI code page 932 (LC_ALL=ja_JP.UTF-8) and 1252 (LC_ALL=C.UTF-8). Each code page gets a
# tree of names it holds and of names it lacks; the Linux side always sees them as UTF-8.
# Exits 77 (skipped) when the Linux lzh, wine, bsdtar or the ja_JP.UTF-8 locale is missing.
set -u
linux_lzh=$1
windows_lzh=$2
wine=${3:-wine}

skip() { echo "skipped: $*"; exit 77; }
[ -x "$linux_lzh" ] || skip "no Linux lzh at $linux_lzh (build the default preset first)"
command -v "$wine" > /dev/null 2>&1 || skip "$wine is not installed"
command -v bsdtar > /dev/null 2>&1 || skip "bsdtar is not installed"
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || skip "the ja_JP.UTF-8 locale is missing"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="${WINEPREFIX:-$work/wineprefix}" WINEDEBUG=-all
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# make_tree DIR CODEPAGE: files and folders whose names the code page holds.
make_tree() {
    mkdir -p "$1/ascii/empty"
    printf 'read me\n' > "$1/ascii/readme.txt"
    : > "$1/ascii/zero.bin"
    head -c 70000 /dev/urandom > "$1/ascii/noise.bin"
    # Outside the ANSI code page (é is not in 932, Japanese not in 1252, the emoji in neither):
    # the names go through UTF-16 on Windows, only the report shows them as '?'.
    mkdir -p "$1/beyond/日本"
    printf 'emoji\n' > "$1/beyond/日本/絵😀.txt"
    printf 'both\n' > "$1/beyond/é-表.txt"
    case $2 in
    932)
        # 表 95 5C, ソ 83 5C, 能 94 5C: CP932 characters ending in the byte of '\'.
        mkdir -p "$1/日本語/表示" "$1/ソフト/空"
        printf 'hyou\n' > "$1/日本語/表示/表.txt"
        head -c 5000 /dev/urandom > "$1/ソフト/能力.bin"
        printf 'zenkaku\n' > "$1/日本語/ＡＢＣ全角.txt"
        ;;
    1252)
        mkdir -p "$1/café/Ünïcödé"
        printf 'resume\n' > "$1/café/résumé.txt"
        printf 'euro\n' > "$1/café/Ünïcödé/naïve€.txt"
        printf 'quotes\n' > "$1/ascii/‘quoted’ – dash.txt"
        ;;
    esac
    # An even second: level-0 and level-1 times count in steps of two seconds.
    find "$1" -type f -exec touch -d '2024-05-06 07:08:10' {} +
}

# same_tree A B WHAT: the same names and types, the same bytes and modification time in every file.
same_tree() {
    if ! diff -r "$1" "$2" > "$work/diff.txt" 2>&1; then
        fail "$3: trees differ"
        head -20 "$work/diff.txt"
        return
    fi
    (cd "$1" && find . -type f -printf '%p f %Ts\n' -o -printf '%p %y\n' | LC_ALL=C sort) \
        > "$work/a.txt"
    (cd "$2" && find . -type f -printf '%p f %Ts\n' -o -printf '%p %y\n' | LC_ALL=C sort) \
        > "$work/b.txt"
    if cmp -s "$work/a.txt" "$work/b.txt"; then
        echo "ok: $3"
    else
        fail "$3: names, types or file times differ"
        diff "$work/a.txt" "$work/b.txt" | head
    fi
}

# lzh.exe under wine in the locale of the code page being tried.
windows_lzh() { LZH_WINE_LOCALE=$locale_name LC_ALL=$locale_name "$wine" "$windows_lzh" "$@"; }

for codepage in 932 1252; do
    case $codepage in
    932) locale_name=ja_JP.UTF-8 ;;
    1252) locale_name=C.UTF-8 ;;
    esac
    dir="$work/cp$codepage"
    mkdir -p "$dir"
    make_tree "$dir/src" $codepage
    for level in 0 1 2; do
        # Windows writes, Linux and bsdtar read.
        win="$dir/win$level.lzh"
        (cd "$dir/src" && windows_lzh a -r2 -x1 -h$level "../win$level.lzh" "*") \
            > "$dir/win$level.log" 2>&1 ||
            { fail "cp$codepage -h$level: lzh.exe a"; cat "$dir/win$level.log"; continue; }
        mkdir -p "$dir/linux$level" "$dir/bsdtar$level"
        "$linux_lzh" x "$win" "$dir/linux$level/" > /dev/null 2>&1 ||
            fail "cp$codepage -h$level: lzh x of the Windows archive"
        same_tree "$dir/src" "$dir/linux$level" "cp$codepage -h$level Windows -> Linux"
        bsdtar -xf "$win" -C "$dir/bsdtar$level" ||
            fail "cp$codepage -h$level: bsdtar -x of the Windows archive"
        same_tree "$dir/src" "$dir/bsdtar$level" "cp$codepage -h$level Windows -> bsdtar"

        # Linux writes, Windows reads.
        (cd "$dir/src" && "$linux_lzh" a -r2 -x1 -h$level "../linux$level.lzh" .) > /dev/null ||
            fail "cp$codepage -h$level: lzh a"
        mkdir -p "$dir/windows$level"
        (cd "$dir" && windows_lzh x "linux$level.lzh" "windows$level/") \
            > "$dir/winx$level.log" 2>&1 ||
            { fail "cp$codepage -h$level: lzh.exe x"; cat "$dir/winx$level.log"; }
        same_tree "$dir/src" "$dir/windows$level" "cp$codepage -h$level Linux -> Windows"
    done
done
[ $failures -eq 0 ] && echo "every round trip byte-exact"
exit $((failures > 0))
