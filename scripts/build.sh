#!/usr/bin/env bash
# Sets up a fresh Debian machine (as root), configures and builds, then runs
# what was asked:
#   scripts/build.sh run    release build, then the main program
#   scripts/build.sh test   sanitizer build (warnings are errors), then every
#                           test; then a ThreadSanitizer build of the tests
#                           that run worker threads, and those tests
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
# xvfb and a font with Chinese characters serve the screenshot test; Qt's
# translations put its own dialogs in the window's language.
# socat puts ZORVA-sim on a pseudo-terminal, as the README's recipe does.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev qt6-translations-l10n libhidapi-dev libudev-dev xvfb fonts-wqy-zenhei
          socat)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
    cmake --build build/release -j "$jobs"
    bin=build/release/bin
    if [ -x "$bin/upgrade" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
      # The program runs from its folder (settings file and language files
      # beside it) with the simulated device as its peer on 127.0.0.1, the
      # address and ports of the shipped settings file.
      "$bin/upgrade-simdevice" --udp 127.0.0.1:5000 --angle &
      peer=$!
      trap 'kill "$peer" 2>/dev/null || true' EXIT
      "$bin/upgrade"
    elif [ -x "$bin/ZORVA-sim" ]; then
      echo "No display: run this on a desktop (or set DISPLAY) to open upgrade; starting ZORVA-sim instead."
      # The simulated device program keeps its files under its own root,
      # with the shipped signal-mode table and a 1080p60 signal on input 1;
      # home/ holds the captured logo, as /home does on the board.
      root=build/release/zorva-root
      mkdir -p "$root/home"
      cp data/TELVARO_SigModeTBL.csv "$root/"
      ZORVA_ROOT="$root" ZORVA_SIM_INPUT="${ZORVA_SIM_INPUT:-1080p60,none}" exec build/release/bin/ZORVA-sim
    else
      echo "Built:"; ls build/release/bin 2>/dev/null || true
    fi
    ;;
  test)
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON -DBUILD_BENCHMARKS=OFF
    cmake --build build/test -j "$jobs"
    export QT_QPA_PLATFORM=offscreen
    ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 300

    # ThreadSanitizer cannot share a build with AddressSanitizer: a second
    # build, of the tests labelled "threads" only (the link's and the engine's,
    # and the window's tests of the Upgrade tab, device changes and the
    # USB-HID upgrade loop).
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON -DWERROR=ON -DBUILD_BENCHMARKS=OFF
    cmake --build build/tsan -j "$jobs" --target thread-tests
    TSAN_OPTIONS="second_deadlock_stack=1" \
      ctest --test-dir build/tsan -L threads --output-on-failure -j "$jobs" --timeout 300
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
