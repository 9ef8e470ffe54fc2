#!/usr/bin/env bash
# Builds everything and runs every test: the platform-free rules natively under AddressSanitizer and
# UndefinedBehaviorSanitizer, clang-format and clang-tidy over every source, then the Windows-side tests
# under Wine. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset native-asan
cmake --build --preset native-asan
cmake --preset mingw-i686
cmake --build --preset mingw-i686

bash scripts/lint.sh
ctest --preset native-asan -j"$(nproc)"
FUZZ_SECONDS=${FUZZ_SECONDS:-60} bash tests/fuzz/run.sh
ctest --preset mingw-i686
