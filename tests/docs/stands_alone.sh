#!/usr/bin/env bash
# stands_alone.sh SOURCE_DIR
# The repository stands alone: no file of the tree names a folder beside it (the parent's
# "shared" folder the data once came from). Build folders are not part of the tree.
set -euo pipefail
root=$1
beside='\.\./'shared # split so this script does not name it itself
found=$(grep -rIlE "$beside" "$root" --exclude-dir=.git --exclude-dir='build*' || true)
if [ -n "$found" ]; then
  echo "files that name a folder beside the repository:"
  echo "$found"
  exit 1
fi
echo "no file names a folder beside the repository"
