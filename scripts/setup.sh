#!/usr/bin/env bash
# Installs the Debian packages the project needs (only when something is
# missing), then configures and builds.
# Usage: scripts/setup.sh [build-dir] [--target NAME]... [extra cmake args...]
# Without --target everything is built; with it, only the named targets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
shift || true

TARGETS=()
CMAKE_ARGS=()
while (($#)); do
  if [ "$1" = "--target" ] && (($# >= 2)); then
    TARGETS+=(--target "$2")
    shift 2
  else
    CMAKE_ARGS+=("$1")
    shift
  fi
done

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqcustomplot-dev libqcustomplot2.1-qt6
  xvfb xauth fonts-dejavu-core adb imagemagick poppler-utils
  nlohmann-json3-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-utils gpsbabel desktop-file-utils
  locales-all
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja ${CMAKE_ARGS[@]+"${CMAKE_ARGS[@]}"} >/dev/null
cmake --build "$BUILD" ${TARGETS[@]+"${TARGETS[@]}"}
