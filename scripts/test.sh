#!/usr/bin/env bash
# Runs every test twice: a Release build with g++ (what a packager builds)
# and an AddressSanitizer + UndefinedBehaviorSanitizer build with clang, so
# that both compilers build everything warning-free on every run. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh tests

jobs=$(nproc 2>/dev/null || echo 2)

echo "== Layout (clang-format) =="
bash scripts/format.sh --check

# run_build DIR BUILD-TYPE C-COMPILER C++-COMPILER [CMAKE OPTIONS...]
# Warnings are errors here: every commit builds warning-free with both
# compilers.
run_build() {
  local dir=$1 type=$2 cc=$3 cxx=$4
  shift 4
  # BUILD_TESTING on by name: scripts/setup.sh configures build/ without tests.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DKESTRIX_WERROR=ON -DBUILD_TESTING=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

echo "== Release build (g++) =="
run_build build Release gcc g++

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build (clang) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
  run_build build-asan RelWithDebInfo clang clang++ -DKESTRIX_SANITIZE=ON
