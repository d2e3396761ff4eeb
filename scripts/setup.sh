#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing), configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-remoteobjects-dev libgl-dev libqt6svg6
  libsqlcipher-dev libargon2-dev libsdl2-mixer-dev libmpg123-dev libbenchmark-dev libical-dev
  libpq-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev
  fonts-noto-cjk qt6-translations-l10n
  # tests: sound fixtures, a virtual display, package checks
  lame sox xvfb xauth imagemagick dpkg-dev desktop-file-utils appstream
  clang libclang-rt-dev
  # tests: a private session bus for the desktop-notification test
  dbus-daemon dbus-bin
  # tests: a real PostgreSQL 15 server for the central schedule
  postgresql
  # tests: the web page in a real browser
  chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# PostgreSQL refuses to run as root: tests run as root start their server as this user.
if [ "$(id -u)" -eq 0 ] && ! id tpm-pgtest >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin tpm-pgtest
fi

# The browser test's driver comes from npm: Node.js and npm from Debian unless some are there.
if ! command -v npm >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi

# A compiler cache makes a rebuild of unchanged sources (a fresh clone, another build folder) quick.
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths below the checkout count relative to it, so another clone finds the same entries.
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}"
cmake --build "$BUILD_DIR" -j"$(nproc)"
