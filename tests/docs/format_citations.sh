#!/usr/bin/env bash
# format_citations.sh SOURCE_DIR
# Comments cite sections of docs/format.md by their headings in quotes ("2.3 Level 2",
# "7. Static-Huffman block format"). Fails when a cited heading does not exist there, when a
# citation is split over two lines (so it could not be checked), or when a comment names a
# format reference the repository does not have.
set -euo pipefail
root=$1
format=$root/docs/format.md

# Section headings: "## 2. Header levels" -> "2. Header levels".
mapfile -t headings < <(sed -n -E 's/^#{2,3} ([0-9]+\.[0-9]* .*)$/\1/p' "$format")
[ ${#headings[@]} -gt 0 ] || { echo "no numbered headings in $format"; exit 1; }

# Comment text of the sources: from // or # to the end of the line. Every folder of the tree
# is searched (a new one is covered without a change here), but the build folders and the
# test data.
comments() {
  find "$root" \( -path "$root/.git" -o -path "$root/build*" -o -path "$root/tests/data" \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.sh' -o -name '*.cmake' \
       -o -name '*.py' -o -name CMakeLists.txt \) -print0 |
    xargs -0 grep -HnoE '(//|#).*' || true
}

failures=0
while IFS= read -r line; do
  place=$(cut -d: -f1,2 <<<"$line")
  while IFS= read -r cited; do
    if [[ $cited != *\" || $cited == \" ]]; then
      echo "$place: a section citation is split over lines: $cited"
      failures=$((failures + 1))
      continue
    fi
    name=${cited:1:-1}
    found=0
    for heading in "${headings[@]}"; do
      [ "$heading" = "$name" ] && found=1 && break
    done
    if [ $found -eq 0 ]; then
      echo "$place: \"$name\" is no heading of docs/format.md"
      failures=$((failures + 1))
    fi
  done < <(grep -oE '"[0-9]{1,2}\.([0-9]{1,2})? [^"]*("|$)' <<<"${line#*:*:}" || true)
done < <(comments | grep -E '"[0-9]{1,2}\.' || true)

if comments | grep -F 'lzh-format.md'; then
  echo "comments above cite lzh-format.md, which is not part of the repository"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "every section citation names a heading of docs/format.md"
exit $((failures > 0))
