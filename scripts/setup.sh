#!/usr/bin/env bash
# Installs what is missing, builds, and compiles the bundled example menu
# (examples/plain.pud) into build/example/PLAIN.COM, showing its listing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p build/example
cp examples/plain.pud build/example/
cd build/example
../menucomp/menucomp -l plain
