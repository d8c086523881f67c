#!/bin/sh
# make-msi.sh STAGE VERSION OUT
#
# Builds the Windows installer OUT from qxinstdata.wxs beside this script over
# the files in STAGE (the Libraries and Runtime components as cmake --install
# puts them), as version VERSION. wixl writes the tables it knows; the system
# PATH entry (the Environment table, Environment.idt beside this script) and
# the two actions that write and remove it are added with msibuild, since
# wixl has no Environment element.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stage=$1
version=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# wixl takes the files' sources relative to the folder it runs in.
(
  cd "$(dirname "$stage")"
  wixl -a x64 -D SourceDir="$(basename "$stage")" -D Version="$version" -o "$work/out.msi" \
    "$here/qxinstdata.wxs"
)
msiinfo export "$work/out.msi" InstallExecuteSequence >"$work/InstallExecuteSequence.idt"
printf 'RemoveEnvironmentStrings\t\t3300\nWriteEnvironmentStrings\t\t5200\n' \
  >>"$work/InstallExecuteSequence.idt"
cp "$here/Environment.idt" "$work/Environment.idt"
(cd "$work" && msibuild out.msi -i Environment.idt -i InstallExecuteSequence.idt)
mv "$work/out.msi" "$out"
