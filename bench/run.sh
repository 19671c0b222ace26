#!/usr/bin/env bash
# bench/run.sh - whole-tree and single-stream comparisons of `lzh` against the tools people use
# instead (gzip, libdeflate, pigz, 7-Zip, bsdtar, cp -r, cp -a), run side by side and alternated
# round robin, so that the medians and ratios printed at the end come from the same conditions.
#
#   bench/run.sh [BUILD_DIR]       (`make bench` passes build/)
#
# Environment: BENCH_DIR (cache and scratch, default /tmp/lzh-bench), BENCH_CORPUS (a corpus
# folder made by make-corpus.sh to reuse), BENCH_ROUNDS (default 5), BENCH_QUICK=1 (the tar
# only and three commands, to check that the script works). See bench/README.md.
set -euo pipefail
export LC_ALL=C

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(dirname "$HERE")
BUILD=${1:-build}
[[ $BUILD = /* ]] || BUILD=$REPO/$BUILD
LZH=$BUILD/bin/lzh
BENCH_DIR=${BENCH_DIR:-/tmp/lzh-bench}
ROUNDS=${BENCH_ROUNDS:-5}
QUICK=${BENCH_QUICK:-0}
MAKE_CORPUS=$HERE/corpus/make-corpus.sh
REF_MANIFEST=$(dirname "$MAKE_CORPUS")/corpus-manifest.sha256
# A file of this size is far larger than any window, so a run on it already holds every fixed
# buffer; the difference to the full tar shows what grows with the input.
SMALL_BYTES=$((4 * 1024 * 1024))

say() { printf '%s\n' "$*" >&2; }
die() { say "bench: $*"; exit 2; }

[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || die "BENCH_ROUNDS must be a positive number, not '$ROUNDS'"
[ -x "$LZH" ] || die "$LZH not found: build first (make build, or pass the build folder)"
[ -x /usr/bin/time ] || die "/usr/bin/time is needed for the peak RSS (Debian package time)"
# The system's python3 first: Debian's matplotlib (python3-matplotlib) draws the charts.
PYTHON=
for p in /usr/bin/python3 python3; do
  if command -v "$p" > /dev/null; then PYTHON=$(command -v "$p"); break; fi
done
[ -n "$PYTHON" ] || die "python3 is needed for the table"
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(cd "$BENCH_DIR" && pwd)
W=$(mktemp -d "$BENCH_DIR/run.XXXXXX")
trap 'rm -rf "$W"' EXIT

# ---- the corpus ----------------------------------------------------------------------------

# A corpus folder is usable when its tree holds the reference manifest's files, every one
# matching its own manifest, and its tar is the one its summary recorded. Files whose contents
# differ from the reference (a package updated on this machine since the manifest was made)
# are counted for a note: every command of a run reads the same corpus, so the ratios still
# compare like with like.
corpus_ok() {
  local dir=$1 want
  [ -f "$dir/corpus.tar" ] && [ -d "$dir/tree" ] && [ -f "$dir/MANIFEST.sha256" ] || return 1
  cmp -s <(cut -c67- "$REF_MANIFEST") <(cut -c67- "$dir/MANIFEST.sha256") || return 1
  want=$(sed -n 's/^corpus\.tar: .* sha256 \([0-9a-f]\{64\}\)$/\1/p' "$dir/SUMMARY.txt" 2>/dev/null)
  [ -n "$want" ] && [ "$(sha256sum < "$dir/corpus.tar" | cut -c1-64)" = "$want" ] || return 1
  (cd "$dir/tree" && sha256sum --quiet --status -c ../MANIFEST.sha256)
}

# How many files of the corpus in $1 differ from the reference manifest.
corpus_differences() {
  diff "$REF_MANIFEST" "$1/MANIFEST.sha256" | grep -c '^<' || true
}

find_corpus() {
  local c
  if [ -n "${BENCH_CORPUS:-}" ]; then
    corpus_ok "$BENCH_CORPUS" || die "BENCH_CORPUS=$BENCH_CORPUS is not a verified corpus"
    (cd "$BENCH_CORPUS" && pwd); return
  fi
  for c in "$BENCH_DIR/corpus" /tmp/bench-corpus; do
    if corpus_ok "$c"; then (cd "$c" && pwd); return; fi
  done
  [ -x "$MAKE_CORPUS" ] || die "$MAKE_CORPUS not found"
  say "building the corpus in $BENCH_DIR/corpus (once)"
  rm -rf "$BENCH_DIR/corpus"
  # Its exit status also reports files that differ from the reference; corpus_ok decides.
  "$MAKE_CORPUS" "$BENCH_DIR/corpus" >&2 || true
  corpus_ok "$BENCH_DIR/corpus" || die "the corpus just built does not verify"
  echo "$BENCH_DIR/corpus"
}

C=$(find_corpus)
TAR=$C/corpus.tar
TREE=$C/tree
TAR_BYTES=$(stat -c %s "$TAR")
TREE_BYTES=$(find "$TREE" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
NPROC=$(nproc)
say "corpus: $C ($TAR_BYTES bytes of tar, $TREE_BYTES bytes in the tree); scratch: $W"
[ "$(stat -c %d "$C")" = "$(stat -c %d "$W")" ] \
  || say "note: the corpus and $W are on different filesystems; cp -r then also crosses them"

# ---- the commands --------------------------------------------------------------------------
# Each command is one row of the table. Fields, by index:
#   ID      short name; PEER names the row(s) it is compared with ("a|b": the faster of a and b)
#   KIND    enc (writes OUT), dec (reads only), extract (fills the folder OUT)
#   IN      bytes the MB/s figure is counted on (the uncompressed data)
#   OUT     output file or folder, or empty
#   STDOUT  where the data a command writes to stdout goes (shown in the table), or empty when
#           it writes only messages there (discarded)
#   ARGV    the command, quoted for eval
#   GROUP   the table section (the value of GROUP_NOW when the command was added)
IDS=(); GROUP=(); KIND=(); IN=(); OUT=(); STDOUT=(); PEER=(); ARGV=()
# For the unpacking chart: the compressed file each decoding row reads (id -> path).
declare -A PACKED_OF=()
NOTES=()
DIFFERING=$(corpus_differences "$C")
[ "$DIFFERING" = 0 ] || NOTES+=("corpus: $DIFFERING files differ from the reference manifest (packages updated on this machine since it was made); every command reads the same files")
GROUP_NOW=

have() { command -v "$1" > /dev/null; }

# add ID KIND IN OUT STDOUT PEER -- COMMAND...
add() {
  local id=$1 kind=$2 in=$3 out=$4 so=$5 peer=$6; shift 7
  if [ "$1" != "$LZH" ] && ! have "$1"; then
    NOTES+=("$id skipped: $1 is not on PATH"); return
  fi
  IDS+=("$id"); GROUP+=("$GROUP_NOW"); KIND+=("$kind"); IN+=("$in"); OUT+=("$out")
  STDOUT+=("$so"); PEER+=("$peer")
  ARGV+=("$(printf '%q ' "$@")")
}

O=$W/out     # encoder outputs, replaced in every round
X=$W/x       # extraction folders, made fresh before each run and removed after it
P=$W/prep    # the archives the decoders and extractors read, made once before the rounds
mkdir -p "$O" "$X" "$P"

level_switch() { case $1 in fast) echo -jl1 ;; best) echo -jl9 ;; default) ;; esac; }

add_stream_commands() {
  local m l sw peer
  for m in 5 7; do
    for l in fast default best; do
      [ "$QUICK" = 1 ] && { [ "$m$l" = 5default ] || continue; }
      sw=$(level_switch $l)
      peer=ldgzip-6; [ $l = best ] && peer=ldgzip-12
      add "lh$m-$l" enc "$TAR_BYTES" "$O/lh$m-$l.lzh" "" "$peer" -- \
        "$LZH" a -jp1 "-o$m" ${sw:+"$sw"} "$O/lh$m-$l.lzh" "$C/" corpus.tar
    done
  done
  add ldgzip-6 enc "$TAR_BYTES" "$O/ldgzip-6.gz" "$O/ldgzip-6.gz" - -- libdeflate-gzip -6 -c "$TAR"
  [ "$QUICK" = 1 ] && return
  add ldgzip-1 enc "$TAR_BYTES" "$O/ldgzip-1.gz" "$O/ldgzip-1.gz" - -- libdeflate-gzip -1 -c "$TAR"
  # Deflate limited to the 8 KiB window of -lh5- (zlib, window bits 13): the size anchor for
  # -lh5-, whose window the format fixes.
  for l in 6 9; do
    add "zlib8k-$l" enc "$TAR_BYTES" "$O/zlib8k-$l.zz" "" - -- \
      "$PYTHON" "$HERE/zlib_window.py" "$l" 13 "$TAR" "$O/zlib8k-$l.zz"
  done
  add gzip-6 enc "$TAR_BYTES" "$O/gzip-6.gz" "$O/gzip-6.gz" - -- gzip -6 -c "$TAR"
  add gzip-9 enc "$TAR_BYTES" "$O/gzip-9.gz" "$O/gzip-9.gz" - -- gzip -9 -c "$TAR"
  add ldgzip-12 enc "$TAR_BYTES" "$O/ldgzip-12.gz" "$O/ldgzip-12.gz" - -- \
    libdeflate-gzip -12 -c "$TAR"
  add pigz-6 enc "$TAR_BYTES" "$O/pigz-6.gz" "$O/pigz-6.gz" - -- pigz -6 -c "$TAR"
  # pigz on one thread: how far the peer scales on the same machine in the same run.
  add pigz-6-p1 enc "$TAR_BYTES" "$O/pigz-6-p1.gz" "$O/pigz-6-p1.gz" - -- pigz -p 1 -6 -c "$TAR"
  for m in 5 7; do
    add "lh$m-default-jp0" enc "$TAR_BYTES" "$O/lh$m-default-jp0.lzh" "" pigz-6 -- \
      "$LZH" a -jp0 "-o$m" "$O/lh$m-default-jp0.lzh" "$C/" corpus.tar
  done
}

add_decode_commands() {
  local m
  for m in 5 7; do
    [ "$QUICK" = 1 ] && [ $m = 7 ] && continue
    PACKED_OF[t-lh$m]=$P/lh$m.lzh
    add "t-lh$m" dec "$TAR_BYTES" "" "" "7zz-t-lh$m|bsdtar-O-lh$m" -- \
      "$LZH" t -jp1 "$P/lh$m.lzh"
    [ "$QUICK" = 1 ] && continue
    PACKED_OF[7zz-t-lh$m]=$P/lh$m.lzh
    add "7zz-t-lh$m" dec "$TAR_BYTES" "" "" - -- 7zz t -bd -mmt=1 "$P/lh$m.lzh"
    PACKED_OF[bsdtar-O-lh$m]=$P/lh$m.lzh
    add "bsdtar-O-lh$m" dec "$TAR_BYTES" "" /dev/null - -- bsdtar -xOf "$P/lh$m.lzh"
  done
  [ "$QUICK" = 1 ] && return
  PACKED_OF[ldgunzip]=$P/corpus.tar.gz
  add ldgunzip dec "$TAR_BYTES" "" /dev/null - -- libdeflate-gunzip -c "$P/corpus.tar.gz"
}

add_tree_commands() {
  add tree-jp1 enc "$TREE_BYTES" "$O/tree-jp1.lzh" "" 7zz-zip -- \
    "$LZH" a -jp1 -r2 -x1 -a1 "$O/tree-jp1.lzh" "$TREE/" '*'
  add tree-jp0 enc "$TREE_BYTES" "$O/tree-jp0.lzh" "" tree-jp1 -- \
    "$LZH" a -jp0 -r2 -x1 -a1 "$O/tree-jp0.lzh" "$TREE/" '*'
  add 7zz-zip enc "$TREE_BYTES" "$O/tree.zip" "" - -- \
    7zz a -bd -tzip -mx=5 -mmt=1 "$O/tree.zip" "$TREE/usr"
  # cp is one thread: the like-with-like comparison is lzh x -jp1; -jp0 shows the rest.
  # cp -a, like lzh x, restores modes and times; cp -r restores neither.
  add x-tree-jp1 extract "$TREE_BYTES" "$X/lzh1" "" cp-a -- \
    "$LZH" x -jp1 -x1 "$P/tree.lzh" "$X/lzh1/"
  add x-tree-jp0 extract "$TREE_BYTES" "$X/lzh0" "" cp-r -- \
    "$LZH" x -jp0 -x1 "$P/tree.lzh" "$X/lzh0/"
  add cp-r extract "$TREE_BYTES" "$X/cp" "" - -- cp -r "$TREE/usr" "$X/cp/"
  add cp-a extract "$TREE_BYTES" "$X/cpa" "" - -- cp -a "$TREE/usr" "$X/cpa/"
  add bsdtar-x-zip extract "$TREE_BYTES" "$X/bsdtar" "" - -- \
    bsdtar -xf "$P/tree.zip" -C "$X/bsdtar"
}

# Peak memory with an input far smaller than the corpus: the same command on SMALL_BYTES must
# not need less memory if nothing grows with the input.
add_memory_commands() {
  add mem-l-lh5 dec "$TAR_BYTES" "" "" - -- "$LZH" l "$P/lh5.lzh"
  add mem-t-small-lh7 dec "$SMALL_BYTES" "" "" - -- "$LZH" t -jp1 "$P/small7.lzh"
  add mem-a-small-lh7-best enc "$SMALL_BYTES" "$O/small7.lzh" "" - -- \
    "$LZH" a -jp1 -o7 -jl9 "$O/small7.lzh" "$P/" small.tar
}

GROUP_NOW=stream; add_stream_commands
GROUP_NOW=decode; add_decode_commands
if [ "$QUICK" != 1 ]; then
  GROUP_NOW=tree; add_tree_commands
  GROUP_NOW=memory; add_memory_commands
fi
N=${#IDS[@]}
for n in "${NOTES[@]}"; do say "$n"; done

# ---- the inputs the decoders and extractors read (untimed) ---------------------------------

check() { "$@" > "$W/check.log" 2>&1 || { cat "$W/check.log" >&2; die "failed: $*"; }; }

prepare() {
  say "preparing the archives to decode"
  check "$LZH" a -jp0 -o5 "$P/lh5.lzh" "$C/" corpus.tar
  check "$LZH" t "$P/lh5.lzh"
  [ "$QUICK" = 1 ] && return
  check "$LZH" a -jp0 -o7 "$P/lh7.lzh" "$C/" corpus.tar
  check "$LZH" t "$P/lh7.lzh"
  if have libdeflate-gzip; then libdeflate-gzip -6 -c "$TAR" > "$P/corpus.tar.gz"; fi
  check "$LZH" a -jp0 -r2 -x1 -a1 "$P/tree.lzh" "$TREE/" '*'
  if have 7zz; then check 7zz a -bd -tzip -mx=5 -mmt=1 "$P/tree.zip" "$TREE/usr"; fi
  head -c "$SMALL_BYTES" "$TAR" > "$P/small.tar"
  check "$LZH" a -jp1 -o7 -jl9 "$P/small7.lzh" "$P/" small.tar
}

# ---- timing --------------------------------------------------------------------------------

SAMPLES=$W/samples.tsv
FACTS=$W/facts.tsv
META=$W/meta.tsv
: > "$SAMPLES"; : > "$FACTS"; : > "$META"

fresh_output() {
  local i=$1
  case ${KIND[i]} in
    enc) rm -f "${OUT[i]}" ;;
    extract) rm -rf "${OUT[i]}"; mkdir -p "${OUT[i]}"; sync ;;
  esac
}

output_bytes() {
  local i=$1
  case ${KIND[i]} in
    enc) stat -c %s "${OUT[i]}" 2>/dev/null || echo - ;;
    *) echo - ;;
  esac
}

# What a command produced is checked once (first round, untimed): archives test clean, gzip
# streams give back the tar, extracted trees match the manifest.
verify_output() {
  local i=$1
  local out=${OUT[i]}
  case ${KIND[i]},$out in
    enc,*.lzh) "$LZH" t "$out" > /dev/null 2>&1 ;;
    enc,*.gz) gzip -dc "$out" | cmp -s - "${TAR}" ;;
    enc,*.zz) "$PYTHON" "$HERE/zlib_window.py" -d "$out" | cmp -s - "${TAR}" ;;
    enc,*.zip) 7zz t -bd "$out" > /dev/null 2>&1 ;;
    extract,*) (cd "$out" && sha256sum --quiet --status -c "$C/MANIFEST.sha256") ;;
    *) return 0 ;;
  esac
}

# run_one I ROUND: time command I once, append "id round seconds rss_kb out_bytes rc".
run_one() {
  local i=$1 round=$2 argv rc t0 t1 rss secs
  eval "argv=(${ARGV[i]})"
  fresh_output "$i"
  t0=$EPOCHREALTIME
  set +e
  /usr/bin/time -o "$W/time.out" -f '%M' "${argv[@]}" > "${STDOUT[i]:-/dev/null}" \
    2> "$W/err.${IDS[i]}"
  rc=$?
  set -e
  t1=$EPOCHREALTIME
  rss=$(tail -n 1 "$W/time.out")
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
  if [ "$rc" = 0 ] && [ "$round" = 1 ] && ! verify_output "$i"; then
    rc=verify
  fi
  if [ "$rc" != 0 ]; then
    say "  ${IDS[i]}: FAILED ($rc): $(tail -n 2 "$W/err.${IDS[i]}" | tr '\n' ' ')"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${IDS[i]}" "$round" "$secs" "$rss" "$(output_bytes "$i")" \
    "$rc" >> "$SAMPLES"
  [ "${KIND[i]}" != extract ] || { rm -rf "${OUT[i]}"; sync; }
}

# The archive bytes must not depend on the number of threads.
same_bytes_fact() {
  local key=$1 a=$O/$2 b=$O/$3 v=n/a
  if [ -f "$a" ] && [ -f "$b" ]; then
    if cmp -s "$a" "$b"; then v=same; else v=different; fi
  fi
  printf 'same_bytes:%s\t%s\n' "$key" "$v" >> "$FACTS"
}

# The command as the table shows it: the tool by its name, the corpus as $C, scratch as $W.
shown_command() {
  printf '%s' "$1" | sed -e "s#$LZH#lzh#g" -e "s#$C#\$C#g" -e "s#$W#\$W#g" -e 's/ *$//'
}

prepare
for i in $(seq 0 $((N - 1))); do
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${IDS[i]}" "${GROUP[i]}" "${KIND[i]}" "${IN[i]}" \
    "${PEER[i]}" "$(shown_command "${ARGV[i]}${STDOUT[i]:+> ${STDOUT[i]}}")" >> "$META"
done

for round in $(seq 1 "$ROUNDS"); do
  say "round $round of $ROUNDS ($N commands)"
  # Each round starts one command further on, so no command always follows the same one.
  for k in $(seq 0 $((N - 1))); do
    run_one $(((k + round - 1) % N)) "$round"
  done
  if [ "$round" = 1 ]; then
    same_bytes_fact "tar -lh5- default" lh5-default.lzh lh5-default-jp0.lzh
    same_bytes_fact "tar -lh7- default" lh7-default.lzh lh7-default-jp0.lzh
    same_bytes_fact "tree default" tree-jp1.lzh tree-jp0.lzh
  fi
done

{
  printf 'nproc\t%s\n' "$NPROC"
  printf 'cpu\t%s\n' "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  printf 'kernel\t%s\n' "$(uname -sr)"
  printf 'commit\t%s\n' "$(git -C "$REPO" describe --always --dirty 2>/dev/null || echo unknown)"
  printf 'date\t%s\n' "$(date -u '+%Y-%m-%d %H:%M UTC')"
  printf 'rounds\t%s\n' "$ROUNDS"
  printf 'corpus\t%s\n' "$C"
  printf 'tar_bytes\t%s\n' "$TAR_BYTES"
  printf 'tree_bytes\t%s\n' "$TREE_BYTES"
  printf 'quick\t%s\n' "$QUICK"
  printf 'load\t%s\n' "$LOAD_BEFORE / $(cut -d' ' -f1-3 /proc/loadavg)"
  for id in "${!PACKED_OF[@]}"; do
    printf 'packed_bytes:%s\t%s\n' "$id" "$(stat -c %s "${PACKED_OF[$id]}" 2>/dev/null || echo 0)"
  done
  for n in "${NOTES[@]}"; do printf 'note\t%s\n' "$n"; done
} >> "$FACTS"

# Kept beside the table, so that it can be printed again: compare.py meta.tsv samples.tsv facts.tsv
cp "$META" "$SAMPLES" "$FACTS" "$BENCH_DIR/"
"$PYTHON" "$HERE/compare.py" "$META" "$SAMPLES" "$FACTS" | tee "$BENCH_DIR/results.md"
say "table written to $BENCH_DIR/results.md (raw samples: $BENCH_DIR/samples.tsv)"
if "$PYTHON" -c 'import matplotlib' 2> /dev/null; then
  mkdir -p "$HERE/results"
  "$PYTHON" "$HERE/chart.py" "$META" "$SAMPLES" "$FACTS" "$HERE/results"
  cp "$BENCH_DIR/results.md" "$HERE/results/results.md"
  say "charts written to $HERE/results (pack.svg, pack.png, unpack.svg, unpack.png)"
else
  say "no charts: $PYTHON has no matplotlib (Debian package python3-matplotlib)"
fi
