#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests use.
# Does nothing when they are all present already.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev llvm-14
  # test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  libboost-dev libboost-thread-dev libboost-filesystem-dev libboost-system-dev
  libboost-regex-dev libboost-date-time-dev libboost-iostreams-dev
  libboost-program-options-dev libboost-chrono-dev
  libxerces-c-dev libssl-dev libutfcpp-dev
  libopenexr-dev libimath-dev libtiff-dev libopenimageio-dev libdeflate-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libx264-dev
  # GUI toolkit (Qt 6 with its CMake packages and tools, the offscreen platform
  # the GUI tests run on, and a font for its text)
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins fonts-dejavu-core
  # independent checkers and media makers used by the tests
  ffmpeg mediainfo openimageio-tools libxml2-utils sox opencolorio-tools tzdata python3 python3-numpy python3-scipy openssl
  # the task list file's second XML reader
  xmlstarlet
  openexr libtiff-tools
  # Quillmar on a virtual display (run.sh hint, GUI smoke test): X server,
  # its authority tool, window scripting and root-window screenshots
  xvfb xauth xdotool imagemagick
  # OpenCL loader, the CPU device and its lister
  ocl-icd-libopencl1 pocl-opencl-icd clinfo opencl-c-headers
  # thumbnailer the GUI engine's thumbnail benchmark runs beside ours
  ffmpegthumbnailer
  # Tarnwick: the documents-folder check, its benchmark runner and GNU time
  xdg-user-dirs hyperfine time
  # notification mail: the local SMTP server the mail tests deliver to
  python3-aiosmtpd
  # clip catalogues: independent PDF readers and checker
  poppler-utils qpdf
  # the 3D LUT view: Qt's OpenGL widgets and function tables, and the X
  # server, its authority tool and Mesa's software renderer its tests run on
  libqt6opengl6-dev xvfb xauth libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
