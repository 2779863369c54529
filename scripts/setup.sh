#!/usr/bin/env bash
# Installs every Debian package VOK needs to build, test and run. Safe to run again:
# packages already present are skipped, and nothing asks questions.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    clang libclang-rt-dev
    libpcre2-dev libicu-dev
    pybind11-dev python3-dev libzip-dev
    libgtest-dev nlohmann-json3-dev
    qt6-base-dev qt6-multimedia-dev qt6-image-formats-plugins libgl-dev
    qt6-translations-l10n
    libssl-dev openssl
    dpkg-dev file
    libxkbcommon-dev libfontconfig-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa
    xvfb xauth fonts-noto-cjk fonts-noto-color-emoji
    lame
    libgif-dev libqt6sql6-sqlite
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
