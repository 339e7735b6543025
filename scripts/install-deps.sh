#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and the machine
# lacks. Quick when everything is there: it asks dpkg first and only calls
# apt-get for missing packages.
set -euo pipefail

# libpng-dev and zlib1g-dev: menuview writes PNG pictures and reads gzip-compressed
# console fonts; console-data: the IBM VGA 8x16 font those pictures are drawn with;
# python3: the DOSBox rig's script that plays the serial mouse;
# mtools and dosfstools: the release floppy image is made and checked with them, and the
# tests of install on floppy images make, read back and check images (mkfs.fat, fsck.fat);
# tmux: the test of menuview --run in a real terminal;
# groff-base: the test that formats the manual pages;
# clang-format: the layout check of the C++ files;
# nlohmann-json3-dev: the JSON of menucomp-lsp, the language server; neovim: the test
# that drives it from a real editor.
packages=(cmake make g++ clang clang-format libclang-rt-dev pkg-config libgtest-dev nasm libunicorn-dev dosbox groff-base
          libpng-dev zlib1g-dev nlohmann-json3-dev console-data python3 mtools dosfstools tmux neovim)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
