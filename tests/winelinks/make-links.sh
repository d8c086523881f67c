#!/bin/sh
# make-links.sh DIR COUNT
#
# Makes, from the host side, COUNT trees below DIR whose folder
# Tree/win/code/bin is a symbolic link to DIR/victim-K/bin, out of the tree,
# and whose hot-fix level file Tree/win/LevelHFX.txt links to
# DIR/victim-K/level.txt:
# under Wine the Windows side cannot make links (CreateSymbolicLinkW creates
# nothing), but follows the ones the host made. The Windows test builds its
# installation in tree-K and checks that victim-K is left as it was.
set -eu
dir=$1
count=$2
rm -rf "$dir"  # removes links as links, never what they name
k=0
while [ "$k" -lt "$count" ]; do
  mkdir -p "$dir/victim-$k/bin" "$dir/tree-$k/Tree/win/code"
  printf 'victim' >"$dir/victim-$k/keep.txt"
  ln -s "$dir/victim-$k/bin" "$dir/tree-$k/Tree/win/code/bin"
  ln -s "$dir/victim-$k/level.txt" "$dir/tree-$k/Tree/win/LevelHFX.txt"
  k=$((k + 1))
done
