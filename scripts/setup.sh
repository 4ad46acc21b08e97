#!/usr/bin/env bash
# Installs what building and testing need on Debian 12. Idempotent: says
# nothing and changes nothing when every package is present.
set -euo pipefail

packages=(
  gcc-multilib g++-multilib cmake ninja-build make
  libgtest-dev libgmock-dev libgtest-dev:i386 libgmock-dev:i386
  libbenchmark-dev libbenchmark-dev:i386
  nlohmann-json3-dev libcli11-dev
  libssl-dev libssl-dev:i386
  clang-14 libclang-rt-14-dev llvm-14
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 wine32:i386
  help2man
  strace
  libcpp-httplib-dev libcpp-httplib-dev:i386
  prometheus chromium python3-websocket fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
