#!/usr/bin/env bash
# The README's recipe for ZORVA-sim's console on a pseudo-terminal, run as
# the README writes it (its /tmp folders moved into this check's own folder,
# the program taken from this build), and met raw from the other end: every
# line the program prints (start lines, console answers, replies) arrives
# ending in CR LF, none with a bare LF; and "quit" ends it all.
#   CheckConsoleRecipe.sh README ZORVA-sim SIGNAL-MODE-TABLE WORK-FOLDER
set -euo pipefail
# Absolute, as the recipe runs in the work folder.
readme=$(realpath -m -- "$1") sim=$(realpath -m -- "$2")
table=$(realpath -m -- "$3") work=$(realpath -m -- "$4")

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
complete=$work/complete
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

# Waits up to 30 s for a text in a whole line of what arrived, leaving the
# whole lines in $complete; the waits are bounds, not measurements.
arrived() {
  local i
  for ((i = 0; i < 300; i++)); do
    head -n "$(wc -l <"$seen")" "$seen" >"$complete"
    grep -qaF -- "$1" "$complete" && return 0
    sleep 0.1
  done
  echo "Not arrived within 30 s: $1"
  cat "$work/reader-error"
  echo "--- arrived:"
  od -c "$seen" | tail -n 20
  exit 1
}

for ((i = 0; i < 100; i++)); do [ -e "$tty" ] && break; sleep 0.1; done
[ -e "$tty" ] || { echo "The recipe made no $tty"; exit 1; }
# The far end as a terminal program meets it; the recipe's own settings of
# that side are what is checked, so they are left as they are.
# It reads until the far end closes, which it meets as an input/output error.
: >"$seen"
cat "$tty" >>"$seen" 2>"$work/reader-error" &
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

# Judged up to that answer: whatever the program writes as it ends may or may
# not reach this end before socat closes it.
lines=$(wc -l <"$complete")
bare=$(od -An -v -tx1 "$complete" | tr -s ' \n' '\n\n' | awk 'NF { if ($1 == "0a" && last != "0d") n++; last = $1 } END { print n + 0 }')
echo "Lines: $lines, of which end in a bare LF: $bare"
if [ "$bare" -ne 0 ] || [ "$lines" -lt 20 ]; then
  echo "--- arrived:"
  od -c "$complete"
  exit 1
fi

send "quit"
for ((i = 0; i < 300; i++)); do kill -0 "$socat_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$socat_pid" 2>/dev/null; then
  echo "socat did not end within 30 s of quit"
  exit 1
fi
socat_pid=
