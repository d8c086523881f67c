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
#
# Also two installation trees whose links stay inside them: inside-0, whose
# P/win/docs links to the control folder beside it, and inside-1, whose
# P/win/a links to the folder b beside it.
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
mkdir -p "$dir/inside-0/P/win/control" "$dir/inside-1/P/win/b"
ln -s control "$dir/inside-0/P/win/docs"
ln -s b "$dir/inside-1/P/win/a"
