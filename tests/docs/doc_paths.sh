#!/usr/bin/env bash
# doc_paths.sh SOURCE_DIR
# The maps of the code (docs/architecture.md, docs/format.md) name source files as `dir/file.ext`;
# each must still exist, at that path from the top or below some folder (`commands/add.cpp`
# for unlha32/commands/add.cpp), so that a file that moves takes its map entries with it.
set -euo pipefail
root=$1
cd "$root"
mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print |
                     sed 's#^\./##')
failures=0
for doc in docs/architecture.md docs/format.md; do
  while IFS= read -r path; do
    found=0
    for file in "${files[@]}"; do
      if [[ $file == "$path" || $file == */"$path" ]]; then
        found=1
        break
      fi
    done
    if [ $found -eq 0 ]; then
      echo "$doc: $path does not exist"
      failures=$((failures + 1))
    fi
  done < <(grep -oE '`[A-Za-z0-9_./-]*/[A-Za-z0-9_.-]+\.(cpp|h|c|md|cmake|sh|in)`' "$doc" |
           tr -d '`' | sort -u)
done
[ $failures -eq 0 ] && echo "every source file the maps name exists"
exit $((failures > 0))
