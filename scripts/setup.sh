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
  chromium python3-websocket fonts-dejavu-core
)

# The metrics test needs promtool alone. Installing the prometheus package
# would also install, enable and start a Prometheus server, so its promtool is
# unpacked from the package file into build/tools/ instead.
root="$(cd "$(dirname "$0")/.." && pwd)"
promtool_dir="$root/build/tools/prometheus"
promtool_missing=0
command -v promtool >/dev/null || [ -x "$promtool_dir/usr/bin/promtool" ] || promtool_missing=1

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ $promtool_missing -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ $promtool_missing -eq 1 ]; then
  echo "setup: unpacking promtool into build/tools/prometheus"
  download="$(mktemp -d)"
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && apt-get download -qq prometheus 2>/dev/null) \
    || { $sudo apt-get update -qq && (cd "$download" && apt-get download -qq prometheus); }
  mkdir -p "$promtool_dir"
  dpkg-deb -x "$download"/prometheus_*.deb "$promtool_dir"
  rm -f "$promtool_dir/usr/bin/prometheus"
fi
