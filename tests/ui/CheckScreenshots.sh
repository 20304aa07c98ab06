#!/usr/bin/env bash
# Runs the screenshot script and checks that every picture it names exists,
# is a PNG and has the size of the window it shows.
#   CheckScreenshots.sh SCREENSHOT-SCRIPT OUTPUT-FOLDER PROGRAM-FOLDER
set -euo pipefail
script=$1 out=$2 bin=$3
rm -rf "$out"
listing=$(bash "$script" "$out" "$bin")
echo "$listing"
[ -n "$listing" ] || { echo "no pictures were taken" >&2; exit 1; }
status=0
while read -r file size; do
  if [ ! -s "$file" ]; then
    echo "missing: $file" >&2; status=1; continue
  fi
  if [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
    echo "not a PNG: $file" >&2; status=1; continue
  fi
  # Width and height: big-endian words at bytes 16 and 20 of the header.
  read -r w h < <(od -An -tu1 -j16 -N8 "$file" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  if [ "${w}x${h}" != "$size" ]; then
    echo "$file is ${w}x${h}, the window ${size}" >&2; status=1
  fi
done <<< "$listing"
exit $status
