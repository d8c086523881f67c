#!/bin/sh
# hostile-plant.sh clear DIR | hostile-plant.sh plant DIR
#
# The host's part of the hostile trees under Wine, whose Windows side can
# make neither symbolic links nor FIFOs. "clear" leaves DIR empty (links are
# removed as links, never what they name). "plant" makes what the files
# DIR/plan*.txt ask, which the Windows test wrote when it built the trees
# there, one line each, paths relative to DIR:
#   out AT FILE       a symbolic link at AT to DIR/FILE (which may not exist)
#   within AT TEXT    a symbolic link at AT whose text is TEXT
#   fifo AT           a FIFO at AT
# and appends each line to DIR/planted.txt once it is there, which the
# Windows test asks for before it runs a case.
set -eu
mode=$1
dir=$2
case $mode in
clear)
  rm -rf "$dir"
  mkdir -p "$dir"
  ;;
plant)
  : >"$dir/planted.txt"
  cat "$dir"/plan*.txt | while read -r kind at target; do
    rm -f "$dir/$at"
    case $kind in
    out) ln -s "$dir/$target" "$dir/$at" && [ -L "$dir/$at" ] ;;
    within) ln -s "$target" "$dir/$at" && [ -L "$dir/$at" ] ;;
    fifo) mkfifo "$dir/$at" && [ -p "$dir/$at" ] ;;
    *)
      echo "hostile-plant.sh: unknown line: $kind $at $target" >&2
      exit 1
      ;;
    esac
    echo "$kind $at${target:+ $target}" >>"$dir/planted.txt"
  done
  ;;
*)
  echo "usage: hostile-plant.sh clear|plant DIR" >&2
  exit 2
  ;;
esac
