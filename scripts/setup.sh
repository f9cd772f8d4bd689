#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq \
  build-essential cmake ninja-build pkg-config \
  libeigen3-dev libstb-dev libcereal-dev rapidjson-dev libqrcodegencpp-dev \
  libglfw3-dev libgl-dev python3-glad \
  libgtest-dev libgmock-dev libbenchmark-dev \
  zbar-tools xvfb xauth libgl1-mesa-dri >/dev/null
