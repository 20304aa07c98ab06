#!/usr/bin/env bash
# Where `cmake --install` puts things for the prefix /usr, both ways a
# package is made: this build (configured for the default prefix) installed
# with --prefix /usr into a folder of this check's own (DESTDIR), and a
# fresh configure with -DCMAKE_INSTALL_PREFIX=/usr, whose install folders
# are read from its cache. The udev rule must land in /usr/lib/udev/rules.d,
# where udev reads it, never in a multiarch library folder.
#   CheckInstallFolders.sh SOURCE-FOLDER BUILD-FOLDER WORK-FOLDER
set -euo pipefail
source=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
failed=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: $2, expected $3"
    failed=1
  fi
}

# Installed with --prefix /usr.
DESTDIR="$work/staged" cmake --install "$build" --prefix /usr >"$work/install.log"
for file in lib/udev/rules.d/70-upgrade-usbhid.rules lib/upgrade/upgrade lib/upgrade/upgrade-passwd \
            lib/upgrade/Config.ini lib/upgrade/Language/TfrmMain.lng lib/zorva/ZORVA \
            lib/zorva/TELVARO_SigModeTBL.csv; do
  [ -f "$work/staged/usr/$file" ] || { echo "Not installed: /usr/$file"; failed=1; }
done
stray=$(cd "$work/staged" && find . -type f | grep -v -E '^\./usr/lib/(udev/rules\.d|upgrade|zorva)/' || true)
[ -z "$stray" ] || { echo "Installed elsewhere: $stray"; failed=1; }

# Configured for /usr.
cmake -S "$source" -B "$work/configured" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cached() { cmake -N -L "$work/configured" 2>/dev/null | sed -n "s/^$1:[A-Z]*=//p"; }
expect UDEV_RULES_DIR "$(cached UDEV_RULES_DIR)" lib/udev/rules.d
expect UPGRADE_INSTALL_DIR "$(cached UPGRADE_INSTALL_DIR)" lib/upgrade
expect ZORVA_INSTALL_DIR "$(cached ZORVA_INSTALL_DIR)" lib/zorva

[ "$failed" -eq 0 ] && echo "Every file in its folder under /usr."
exit "$failed"
