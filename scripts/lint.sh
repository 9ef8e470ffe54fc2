#!/usr/bin/env bash
# clang-format and clang-tidy over every source of ours; fails on any finding. Needs both builds configured
# (their compile_commands.json): scripts/test.sh does that first.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.h' ':!:tests/fuzz/corpus/*')
clang-format --dry-run --Werror "${sources[@]}"

# The platform-free rules and their tests, as the native build compiles them.
mapfile -t native < <(git ls-files 'core/logic/*.cpp' | while read -r f; do
  grep -q "\"file\": \"$PWD/$f\"" build/native-asan/compile_commands.json && echo "$f"; done)
clang-tidy --quiet -p build/native-asan "${native[@]}"

# The Win32 side, as the cross build compiles it; clang needs to be told where the win32 libstdc++ lives.
cxx=/usr/lib/gcc/i686-w64-mingw32/12-win32/include/c++
mapfile -t windows < <(git ls-files 'core/*.cpp' 'resapply/*.cpp' 'resrevert/*.cpp' 'demo/*.cpp' 'tests/wine/*.cpp' \
  'tests/wine/**/*.cpp' | sort -u | while read -r f; do
  grep -q "\"file\": \"$PWD/$f\"" build/mingw-i686/compile_commands.json && echo "$f"; done)
clang-tidy --quiet -p build/mingw-i686 --extra-arg=--target=i686-w64-mingw32 --extra-arg=-isystem$cxx \
  --extra-arg=-isystem$cxx/i686-w64-mingw32 "${windows[@]}"
