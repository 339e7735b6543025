#!/usr/bin/env bash
# setup.sh [PREFIX]: the user's first command. Installs what the programs
# need (not what the tests need: scripts/test.sh does that), builds the
# programs, the DOS files and the release disk without any test, installs
# them into PREFIX (default ~/.local: its bin/ is on the PATH of a Debian
# login shell once it exists), compiles the bundled example menu
# (examples/plain.pud) with the installed menucomp into build/example/, and
# says where the programs are and how to reach them.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
prefix=${1:-$HOME/.local}
case "$prefix" in /*) ;; *) prefix=$top/$prefix ;; esac

bash scripts/install-deps.sh programs
# Release, as scripts/test.sh builds build/, so that the test run after this
# one compiles only the tests.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
cmake --install build --prefix "$prefix" >/dev/null

mkdir -p build/example
cp examples/plain.pud build/example/
(cd build/example && "$prefix/bin/menucomp" -l plain </dev/null)

echo
echo "setup: menucomp, menuview and mouse-install are installed in $prefix/bin,"
echo "       the release disk, the drivers and the examples in $prefix/share/kestrix,"
echo "       the manual pages in $prefix/share/man (man menucomp)."
case ":$PATH:" in
  *":$prefix/bin:"*) echo "       $prefix/bin is on your PATH: try 'menucomp' in any directory." ;;
  *) echo "       Put them on your PATH (and into ~/.profile to keep it):"
     echo "           export PATH=\"$prefix/bin:\$PATH\""
     if [ "$prefix" = "$HOME/.local" ]; then
       echo "       (A new login shell of Debian adds ~/.local/bin by itself.)"
     fi ;;
esac
