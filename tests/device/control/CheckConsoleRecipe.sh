#!/usr/bin/env bash
# The README's recipe for ZORVA-sim's console on a pseudo-terminal, run as
# the README writes it (its /tmp folders moved into this check's own folder,
# the program taken from this build), and met raw from the other end: every
# line the program prints (start lines, console answers, replies) arrives
# ending in CR LF (a line the program ends in CR LF as CR CR LF, a reply to a
# frame as CR LF alone), none with a bare LF; and "quit" ends it all as the
# README says: the line "quit" arrives last, the program ends with status 1,
# which socat reports, and socat itself ends with status 0.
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
# socat reports how the program ended in the log the recipe names (-lf), or
# else on its standard error, which this check keeps.
socat_log=$work/socat-stderr
if [[ $recipe =~ -lf[[:space:]]+([^[:space:]]+) ]]; then socat_log=${BASH_REMATCH[1]}; fi
reader=
socat_pid=
finish() {
  local status=$?
  if [ -n "$reader" ]; then kill "$reader" 2>>"$work/kill-error" || true; fi
  if [ -n "$socat_pid" ]; then kill "$socat_pid" 2>>"$work/kill-error" || true; fi
  wait 2>>"$work/kill-error" || true
  exit "$status"
}
trap finish EXIT

cd "$work"
eval "$recipe" 2>"$work/socat-stderr"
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

# Waits up to 30 s for a process of this check to end.
ended() {
  local i
  for ((i = 0; i < 300; i++)); do
    kill -0 "$1" 2>>"$work/kill-error" || return 0
    sleep 0.1
  done
  return 1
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

send "quit"
if ! ended "$socat_pid"; then
  echo "socat did not end within 30 s of quit"
  exit 1
fi
socat_status=0
wait "$socat_pid" || socat_status=$?
socat_pid=
# After socat the far end is closed, and the reader has had all there was.
if ! ended "$reader"; then
  echo "The reader did not end within 30 s of socat"
  exit 1
fi
wait "$reader" || true
reader=

failed=0
# Each line ends in CR LF; one the program ends in CR LF itself arrives as
# CR CR LF, which a terminal shows alike, but a reply to a frame never does,
# as a controller takes it up to CR LF. No other CR and no bare LF.
read -r lines crlf crcrlf bare stray replies < <(LC_ALL=C awk '
  { line = $0; crs = 0
    while (crs < 2 && sub(/\r$/, "", line)) crs++
    if (crs == 0) bare++
    else if (index(line, "\r") > 0) stray++
    else if (crs == 1) crlf++
    else { crcrlf++; if (line ~ /^:FRVC/) replies++ }
  }
  END { print NR, crlf + 0, crcrlf + 0, bare + 0, stray + 0, replies + 0 }' "$seen")
echo "Lines: $lines, ending in CR LF: $crlf, in CR CR LF: $crcrlf," \
  "in a bare LF: $bare, with another CR: $stray, replies ending in CR CR LF: $replies"
if [ "$bare" -ne 0 ] || [ "$stray" -ne 0 ] || [ "$replies" -ne 0 ] || [ "$lines" -lt 20 ]; then
  failed=1
fi
# "quit" is the last line, whole.
last=$(tail -n 1 "$seen" | od -An -v -tx1 | tr -s ' \n' '  ')
if [ "$last" != " 71 75 69 74 0d 0a " ]; then
  echo "The last line to arrive is not \"quit\" CR LF"
  failed=1
fi
if [ "$failed" -ne 0 ]; then
  echo "--- arrived:"
  od -c "$seen"
fi

# The program ends with status 1, as on the board; socat reports that and no
# other error, and ends cleanly itself.
echo "socat ended with status $socat_status; it reported:"
cat "$socat_log" || true
if ! grep -qE '^.* E waitpid\(\): child [0-9]+ exited with status 1$' "$socat_log"; then
  echo "socat did not report the program's status 1"
  failed=1
fi
if grep -E '^.* [EF] ' "$socat_log" | grep -qvE ' E waitpid\(\): child [0-9]+ exited with status 1$'; then
  echo "socat reported another error"
  failed=1
fi
if [ "$socat_status" -ne 0 ]; then
  echo "socat did not end with status 0"
  failed=1
fi
exit "$failed"
