#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests need.
# Quick when they are all present: apt is only touched for what is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # Qt 6 and its SQL drivers
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-svg-dev libgl-dev
  # Qt Charts' CMake package needs Qt OpenGL's development files
  qt6-charts-dev libqt6opengl6-dev
  qt6-pdf-dev qt6-multimedia-dev
  # engines and libraries we link
  libsqlite3-dev libpq-dev libsodium-dev libquazip1-qt6-dev libfreexl-dev libtiff-dev
  libsane-dev
  # fingerprint readers (libfprint; its virtual image device serves the tests)
  libfprint-2-dev
  # icons of the tool bars and menus, by freedesktop names
  tango-icon-theme
  # a font with Cyrillic letters for windows and printed forms
  fonts-dejavu-core
  # the small texts of the dental chart's strips
  fonts-liberation2
  # Qt's own Russian texts (its colour, file and print dialogs, standard buttons)
  qt6-translations-l10n
  # tests and benchmarks
  googletest libgtest-dev libbenchmark-dev
  # the PostgreSQL server the tests run against
  postgresql
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
