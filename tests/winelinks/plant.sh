#!/bin/sh
# plant.sh KIND AT [TARGET]
#
# Makes from the host side, at the host path AT, what the Windows side of
# Wine cannot make but meets in trees made on Linux:
#   link AT TARGET  a symbolic link to TARGET
#   fifo AT         a FIFO
#   fixed AT        a file whose deletion the host refuses: immutable as
#                   root, else in a folder the user cannot write
#   free AT         the file made changeable again
#   gone AT         whatever is at AT removed as a name
# The Windows tests run it through Wine, which starts host programs, and
# then check from their side that it took effect.
set -eu
kind=$1
at=$2
case $kind in
  link) rm -f "$at"; ln -s "$3" "$at" ;;
  fifo) rm -f "$at"; mkfifo "$at" ;;
  fixed) if [ "$(id -u)" = 0 ]; then chattr +i "$at"; else chmod a-w "$(dirname "$at")"; fi ;;
  free) if [ "$(id -u)" = 0 ]; then chattr -i "$at"; else chmod u+w "$(dirname "$at")"; fi ;;
  gone) rm -f "$at" ;;
  *) echo "plant.sh: unknown kind $kind" >&2; exit 2 ;;
esac
