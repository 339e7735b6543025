#!/usr/bin/env bash
# install-deps.sh [programs|tests]: installs, with apt-get, whatever the
# machine lacks of what the programs need (programs, the default: what
# scripts/setup.sh builds) or of what the programs and their tests need
# (tests: what scripts/test.sh builds and runs). Quick when everything is
# there: it asks dpkg first and only calls apt-get for missing packages.
set -euo pipefail

# The programs: cmake, make, g++ and nasm build them, the loader and the
# drivers; libunicorn-dev, libpng-dev, zlib1g-dev (through pkg-config) are
# menuview's simulated PC, its PNG pictures and its gzip-compressed console
# fonts; console-data: the IBM VGA 8x16 font those pictures are drawn with;
# mtools: the release floppy image, and the blank floppies of the README;
# nlohmann-json3-dev: the JSON of menucomp-lsp, the language server.
programPackages=(cmake make g++ nasm pkg-config libunicorn-dev libpng-dev zlib1g-dev console-data mtools
                 nlohmann-json3-dev)

# The tests besides: clang, libclang-rt-dev (the sanitizer build), GoogleTest;
# clang-format: the layout check of the C++ files; dosbox and python3: the
# headless DOSBox rigs and their serial mouse; dosfstools: the tests of
# install on floppy images make and check images (mkfs.fat, fsck.fat);
# tmux: the test of menuview --run in a real terminal; groff-base: the test
# that formats the manual pages; lintian and dpkg-dev: the Debian package's
# test (dpkg-shlibdeps finds the libraries the package depends on); neovim,
# emacs-nox and elpa-eglot: the tests that drive the language server from
# real editors.
testPackages=(clang clang-format libclang-rt-dev libgtest-dev dosbox python3 dosfstools tmux groff-base
              lintian dpkg-dev neovim emacs-nox elpa-eglot)

case "${1:-programs}" in
  programs) packages=("${programPackages[@]}") ;;
  tests) packages=("${programPackages[@]}" "${testPackages[@]}") ;;
  *) echo "usage: install-deps.sh [programs|tests]" >&2; exit 2 ;;
esac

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
