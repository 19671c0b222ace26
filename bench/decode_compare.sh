#!/usr/bin/env bash
# decode_compare.sh - decoding speed side by side: our -lh5- and -lh7- archives of one
# file against libdeflate-gunzip and gzip on its gzip, and bsdtar and 7-Zip on our
# archives. Commands alternate round by round; each figure is the median wall time of
# the whole process (reading the file, decoding, writing to /dev/null or nothing).
#   bench/decode_compare.sh BUILD-DIR INPUT-FILE [ROUNDS]
set -euo pipefail
build=${1:?build folder}
input=${2:?input file}
rounds=${3:-7}
tool="$build/bin/lzh_decode_file"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" pack "$input" "$work/in.lh5.lzh" lh5
"$tool" pack "$input" "$work/in.lh7.lzh" lh7
libdeflate-gzip -6 -c "$input" > "$work/in.gz"
size=$(stat -c %s "$input")

declare -A commands=(
  [lzh_lh5]="$tool test $work/in.lh5.lzh 1"
  [lzh_lh7]="$tool test $work/in.lh7.lzh 1"
  [libdeflate_gunzip]="libdeflate-gunzip -c $work/in.gz"
  [bsdtar_lh5]="bsdtar -xOf $work/in.lh5.lzh"
  [bsdtar_lh7]="bsdtar -xOf $work/in.lh7.lzh"
  [7zz_t_lh5]="7zz t $work/in.lh5.lzh"
  [7zz_t_lh7]="7zz t $work/in.lh7.lzh"
)
names=(lzh_lh5 lzh_lh7 libdeflate_gunzip bsdtar_lh5 bsdtar_lh7 7zz_t_lh5 7zz_t_lh7)
declare -A times
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    start=$(date +%s%N)
    ${commands[$name]} > /dev/null 2>&1
    end=$(date +%s%N)
    times[$name]+="$(( (end - start) / 1000 )) "
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
printf '%-20s %12s %10s\n' command median_ms MB/s
for name in "${names[@]}"; do
  med[$name]=$(echo "${times[$name]}" | median)
  awk -v n="$name" -v us="${med[$name]}" -v size="$size" \
    'BEGIN { printf "%-20s %12.1f %10.1f\n", n, us / 1000, size / us }'
done
echo
for m in lh5 lh7; do
  awk -v m="$m" -v ours="${med[lzh_$m]}" -v gz="${med[libdeflate_gunzip]}" -v bt="${med[bsdtar_$m]}" \
      -v sz="${med[7zz_t_$m]}" 'BEGIN {
    faster = bt < sz ? bt : sz
    printf "%s: %.2fx libdeflate-gunzip, %.2fx the faster of bsdtar and 7zz t\n", m, gz / ours, faster / ours }'
done
