#!/usr/bin/env bash
# The README's recipe for ZORVA-sim's console on a pseudo-terminal, run as
# the README writes it (its /tmp folders moved into this check's own folder,
# the program taken from this build), and met raw from the other end: every
# line the program prints (start lines, console answers, replies) arrives
# ending in CR LF, none with a bare LF.
#   CheckConsoleRecipe.sh README ZORVA-sim SIGNAL-MODE-TABLE WORK-FOLDER
set -euo pipefail
readme=$1 sim=$2 table=$3 work=$4

rm -rf "$work"
mkdir -p "$work/zorva-root/home"
cp "$table" "$work/zorva-root/"

# The recipe: from the line that starts socat to the first line that does
# not go on with a backslash.
recipe=$(awk '/^ZORVA_ROOT=.* socat /{on=1} on{print} on&&!/\\$/{exit}' "$readme")
if [ -z "$recipe" ]; then
  echo "No socat recipe for ZORVA-sim in $readme"
  exit 1
fi
recipe=${recipe//\/tmp\//$work/}
recipe=${recipe//build\/release\/bin\/ZORVA-sim/$sim}
echo "Recipe: $recipe"

tty=$work/zorva-tty
seen=$work/seen
reader=
socat_pid=
finish() {
  local status=$?
  if [ -n "$reader" ]; then kill "$reader" 2>/dev/null || true; fi
  if [ -n "$socat_pid" ]; then kill "$socat_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  exit "$status"
}
trap finish EXIT

cd "$work"
eval "$recipe"
socat_pid=$!

# Waits up to 30 s for a text in what arrived; the waits are bounds, not
# measurements.
arrived() {
  local i
  for ((i = 0; i < 300; i++)); do
    grep -qaF -- "$1" "$seen" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Not arrived within 30 s: $1"
  echo "--- arrived:"
  od -c "$seen" | tail -n 20
  exit 1
}

for ((i = 0; i < 100; i++)); do [ -e "$tty" ] && break; sleep 0.1; done
[ -e "$tty" ] || { echo "The recipe made no $tty"; exit 1; }
# The far end as a terminal program meets it; the recipe's own settings of
# that side are what is checked, so they are left as they are.
cat "$tty" >"$seen" &
reader=$!

send() { printf '%s\r' "$1" >"$tty"; }
arrived "Video Processor Start"
arrived "set_ddr3if"
send "read IT6605_1 0x10"
arrived "IT6605_1 REG 0x10"
send "read IT6605_1"
arrived "no read register address"
send "read ZORVA BANK5"
arrived "BANK5"
send ":TOVC0200000069230000008C"
arrived ":FRVC0601015d00"
send "quit"
arrived "quit"
sleep 0.5

lines=$(tr -cd '\n' <"$seen" | wc -c)
bare=$(od -An -v -tx1 "$seen" | tr -s ' \n' '\n\n' | awk 'NF { if ($1 == "0a" && last != "0d") n++; last = $1 } END { print n + 0 }')
echo "Lines: $lines, of which end in a bare LF: $bare"
if [ "$bare" -ne 0 ] || [ "$lines" -lt 20 ]; then
  echo "--- arrived:"
  od -c "$seen"
  exit 1
fi
