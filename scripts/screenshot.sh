#!/usr/bin/env bash
# Pictures of the operator program's main window in each of its states
# (locked and unlocked, in Chinese and in English), taken on a virtual
# display, as PNG files:
#   scripts/screenshot.sh [OUTPUT-FOLDER [PROGRAM-FOLDER]]
# OUTPUT-FOLDER defaults to build/screenshots; PROGRAM-FOLDER to
# build/release/bin (built when upgrade-screenshot is missing there). Each
# line of output names a picture and the size of the window it shows.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/screenshots}
bin=${2:-build/release/bin}

# The virtual display, and a font with Chinese characters so that Chinese
# captions are not drawn as boxes.
packages=(xvfb fonts-wqy-zenhei)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "screenshot.sh: missing packages: ${missing[*]} (install them as root)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -x "$bin/upgrade-screenshot" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
  cmake --build build/release --target upgrade-screenshot upgrade
  bin=build/release/bin
fi

# A display number that no server holds yet.
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
done
if [ -z "$display" ]; then
  echo "screenshot.sh: no free display number" >&2
  exit 1
fi

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$server" 2>/dev/null || { echo "screenshot.sh: the virtual display did not start" >&2; exit 1; }
  sleep 0.1
done

mkdir -p "$out"
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$bin/upgrade-screenshot" "$out"
