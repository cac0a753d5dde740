#!/usr/bin/env bash
# Installs every Debian package the booth needs to build, run and test.
# Safe to run again: packages that are already there are skipped.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6.4 modules
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-multimedia-dev qt6-serialport-dev qt6-virtualkeyboard-dev
  qt6-tools-dev-tools
  libqt6sql6-sqlite libqt6svg6 qt6-qpa-plugins qt6-image-formats-plugins
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-window
  qml6-module-qt-labs-platform qml6-module-qt-labs-folderlistmodel
  qml6-module-qtmultimedia qml6-module-qtquick-virtualkeyboard
  qml6-module-qtqml-models qml6-module-qttest qml6-module-qtquick-shapes
  qt6-virtualkeyboard-plugin
  # libraries
  libqrcodegencpp-dev libbenchmark-dev libcups2-dev
  # fonts with Vietnamese glyphs
  fonts-dejavu-core fonts-noto-core
  # runtime helpers and test peers
  ffmpeg socat cups cups-pdf cups-bsd xvfb xauth nodejs npm
)

# Subsystems that need more list them one a line in scripts/packages.d/*.txt.
for extra in "$(dirname "$0")"/packages.d/*.txt; do
  [ -f "$extra" ] || continue
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do PACKAGES+=("$p"); done
  done < "$extra"
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# nodejs/npm may come from elsewhere on the machine; keep what is there.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "All Debian packages present."
fi
