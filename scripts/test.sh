#!/usr/bin/env bash
# Runs every test twice: a normal build with g++ and an AddressSanitizer +
# UndefinedBehaviorSanitizer build with clang, so that both compilers build
# everything warning-free on every run. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

# run_build DIR C-COMPILER C++-COMPILER [CMAKE OPTIONS...]
run_build() {
  local dir=$1 cc=$2 cxx=$3
  shift 3
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== normal build (g++) =="
run_build build gcc g++

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
  run_build build-asan clang clang++ -DKESTRIX_SANITIZE=ON
