#!/usr/bin/env bash
# Installs every Debian package the booth needs to build, run and test.
# Safe to run again: when every package is already there it neither calls apt
# nor needs root or network. List packages by their installed names (on
# Debian 12 "cups-pdf" is only a name that printer-driver-cups-pdf provides).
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
  ffmpeg socat cups printer-driver-cups-pdf cups-bsd xvfb xauth nodejs npm
)

# Subsystems that need more list them one a line in scripts/packages.d/*.txt.
for extra in "$(dirname "$0")"/packages.d/*.txt; do
  [ -f "$extra" ] || continue
  while read -r line; do
    line="${line%%#*}"
    for p in $line; do PACKAGES+=("$p"); done
  done < "$extra"
done

# A name counts as present when a package of that name is installed, or an
# installed package provides it (nodejs from another archive provides npm).
# nodejs/npm may also come from elsewhere on the machine; keep what is there.
find_missing() {
  local -A present=()
  local status name provides v
  while read -r status name provides; do
    [ "$status" = installed ] || continue
    present[$name]=1
    # "a, b (= 1.0), c": the names are the words before each comma.
    for v in ${provides//,/ }; do
      [[ "$v" == [a-z0-9]* ]] && present[$v]=1
    done
  done < <(dpkg-query -W -f='${db:Status-Status} ${Package} ${Provides}\n' 2>/dev/null || true)
  if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
    present[nodejs]=1
    present[npm]=1
  fi
  missing=()
  for p in "${PACKAGES[@]}"; do
    [ -n "${present[$p]+x}" ] || missing+=("$p")
  done
}
find_missing

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # Every listed name must now be installed; a name apt resolved to a package
  # of another name would otherwise make every later run install again.
  find_missing
  if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps.sh: not installed under these names: ${missing[*]};" \
         "list the packages that provide them instead" >&2
    exit 1
  fi
else
  echo "All Debian packages present."
fi
