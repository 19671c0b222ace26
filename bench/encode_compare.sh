#!/usr/bin/env bash
# encode_compare.sh - encoding side by side on one file (the corpus tar): our -lh5- and -lh7-
# levels against libdeflate-gzip -1/-6/-12 and gzip -6/-9, one thread each. Commands alternate
# round by round; each figure is the median wall time of the whole process (reading the file,
# compressing, the output to /dev/null or counted), with the output size and the peak
# resident memory (/usr/bin/time -v) of the last round. Ratios are against libdeflate-gzip -6.
#   bench/encode_compare.sh BUILD-DIR INPUT-FILE [ROUNDS] [LEVELS]
# LEVELS (default "1 3 5 7 9") are the lzh levels measured for both methods.
set -euo pipefail
build=${1:?build folder}
input=${2:?input file}
rounds=${3:-3}
levels=${4:-1 3 5 7 9}
tool="$build/bin/lzh_encode_file"
[[ -x $tool ]] || { echo "encode_compare: $tool not built" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(stat -c %s "$input")

declare -A commands
names=()
add() { commands[$1]=$2; names+=("$1"); }
add ldgzip_1 "libdeflate-gzip -1 -c $input"
add ldgzip_6 "libdeflate-gzip -6 -c $input"
add ldgzip_12 "libdeflate-gzip -12 -c $input"
add gzip_6 "gzip -6 -c $input"
add gzip_9 "gzip -9 -c $input"
for m in lh5 lh7; do
  for l in $levels; do
    add "lzh_${m}_$l" "$tool $input $m $l $work/out"
  done
done

declare -A times bytes rss
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time" ${commands[$name]} > "$work/stdout"
    end=$(date +%s%N)
    times[$name]+="$(( (end - start) / 1000 )) "
    if [[ $name == lzh_* ]]; then
      bytes[$name]=$(stat -c %s "$work/out")
    else
      bytes[$name]=$(stat -c %s "$work/stdout")
    fi
    rss[$name]=$(awk '/Maximum resident/ {print $6}' "$work/time")
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${times[$name]}" | median); done
echo "input: $input ($size bytes), $rounds rounds, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
printf '%-14s %9s %8s %7s %11s %7s %9s %9s\n' command median_s MB/s size% bytes peakMiB speed/ld6 size/ld6
for name in "${names[@]}"; do
  awk -v n="$name" -v us="${med[$name]}" -v size="$size" -v b="${bytes[$name]}" -v kb="${rss[$name]}" \
      -v ref_us="${med[ldgzip_6]}" -v ref_b="${bytes[ldgzip_6]}" 'BEGIN {
    printf "%-14s %9.2f %8.1f %6.2f%% %11d %7.1f %8.2fx %8.3fx\n", n, us / 1e6, size / us,
           100 * b / size, b, kb / 1024, ref_us / us, b / ref_b }'
done
