#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
#   cmake/install-dependencies.sh          what the Linux build and its tests need
#   cmake/install-dependencies.sh --all    also the Windows cross build, Wine, fuzzing and benchmarks
set -euo pipefail

packages=(g++ cmake make libgtest-dev librsvg2-bin)
if [[ "${1:-}" == "--all" ]]; then
  packages+=(libbenchmark-dev g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386
             clang libclang-rt-14-dev time assimp-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
