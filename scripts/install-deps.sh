#!/usr/bin/env bash
# Installs every Debian package the project needs that is not there yet. Safe to run again: it asks apt only
# for what is missing, and does nothing when everything is present.
set -euo pipefail

packages=(
  # build and test
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # platform and host
  libsqlite3-dev sqlite3 libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev
  fonts-dejavu-core fonts-wqy-microhei
  # the system's own dependency (IJG v6 API)
  libjpeg62-turbo-dev
  # camera driver emulation
  libexif-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libopencore-amrnb-dev
  # messaging substitutes (the e-mail program builds its MIME message)
  libgmime-3.0-dev
  # build-time artwork and sounds
  librsvg2-bin
  # end-to-end checks and benchmarks
  libimage-exiftool-perl jpeginfo ffmpeg libjpeg-turbo-progs libyuv-dev xvfb xauth python3
  # the reader corpus (its generator) and the reader fuzzers
  python3-pil imagemagick clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
