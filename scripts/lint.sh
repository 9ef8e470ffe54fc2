#!/usr/bin/env bash
# Every check that reads the sources: shellcheck over every shell script, clang-format and clang-tidy over
# every source of ours; fails on any finding. Needs both builds configured (their compile_commands.json):
# scripts/test.sh does that first.
set -euo pipefail
cd "$(dirname "$0")/.."
# In the Debian 13 root of the toolchain, so that every machine finds the same (scripts/in-toolchain.sh).
if [[ -z ${RESTOOLS_TOOLCHAIN:-} ]]; then exec bash scripts/in-toolchain.sh bash scripts/lint.sh "$@"; fi

# Every shell script, following what each sources: *.sh, and files without that ending that start with a
# shell's #! line (.ci/run). One awk reads the first line of each other file, and only that line.
mapfile -t scripts < <(git ls-files '*.sh'
  git ls-files -z ':!:*.sh' | xargs -0r awk 'FNR == 1 && /^#!.*[\/ ](ba)?sh$/ { print FILENAME } { nextfile }')
shellcheck -x "${scripts[@]}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h' ':!:tests/fuzz/corpus/*')
clang-format --dry-run --Werror "${sources[@]}"

# clang-tidy (version 22, for the reason in scripts/wine-root.sh) checks each file once, in the build that compiles
# it for its platform: core/logic and its tests natively, the Win32 side as the cross build compiles it (clang needs
# to be told where the win32 libstdc++ lives: the C++ folders of the cross compiler's own search list, whatever its
# version). Each file is one clang-tidy process, as many at a time as there are cores; a file's findings are printed
# together, and only when there are any. A file that clang-tidy passed before is not checked again while nothing it
# depends on has changed (the file, each header it reads, its compile command, the .clang-tidy files, clang-tidy
# itself): scripts/tidy_cache.py keeps those clean results in build/lint-cache. A file with findings is never kept
# there, so it is checked, and fails, on every run.
compiled_in() {
  local build=$1
  shift
  git ls-files "$@" | grep -Fxf <(grep -o "\"file\": \"$PWD/[^\"]*\"" "$build/compile_commands.json" |
    sed "s|^\"file\": \"$PWD/||; s|\"\$||")
}
mapfile -t native < <(compiled_in build/native-asan 'core/logic/*.cpp')
mapfile -t windows < <(compiled_in build/mingw-i686 'core/*.cpp' ':!:core/logic/*' 'resapply/*.cpp' 'resrevert/*.cpp' \
  'demo/*.cpp' 'tests/wine/*.cpp')
cross_cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/mingw-i686/CMakeCache.txt)
mapfile -t cross_includes < <("$cross_cxx" -xc++ -E -v /dev/null 2>&1 >/dev/null |
  sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s|^ \(.*/include/c++.*\)$|\1|p')
if ((${#cross_includes[@]} == 0)); then
  echo "lint: $cross_cxx names no C++ include folder" >&2
  exit 1
fi
cross_args=(--extra-arg=--target=i686-w64-mingw32 "${cross_includes[@]/#/--extra-arg=-isystem}")
# In the tests and their support, the static analyzer (clang-analyzer-*, which clang-tidy runs unless told not
# to) does not step into the C++ standard library. Every GoogleTest assertion builds strings and a
# std::stringstream; stepping into those, the analyzer spent its whole budget (max-nodes) inside the library on
# each TEST body, 2 to 5 seconds a body, and left the rest of the body unexplored: twice the budget took twice
# as long. Without them it explores each body to its end within the budget, in a fifth of the time. What that
# gives up: a value that test code gets from the library (value_or of an empty std::optional, say) is unknown to
# the analyzer instead of worked out, so a fault that needs that value (dividing by it) is not seen in a test.
# The tools' own code keeps the full depth, which costs little there.
test_args=(--extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang --extra-arg=c++-stdlib-inlining=false)
# Longest first, so that the last file to start is a short one and no core waits long for the other at the end:
# the files that include GoogleTest (directly or through a fixture's header) or <regex> take three to five times
# as long as the others; within each group, the larger file first.
longest_first() {
  local f weight
  for f in "$@"; do
    weight=$(wc -c <"$f")
    if grep -qE '^#include [<"](gtest/|[A-Za-z]*Test\.h"|regex>)' "$f"; then weight=$((weight + 1000000)); fi
    printf '%d\t%s\n' "$weight" "$f"
  done | sort -k1,1nr -k2,2 | cut -f2
}
# One command a file, each argument ended by a NUL and the command by an empty argument. The line that says how
# much earlier work was reused ends the output, and goes into scripts/test.sh's table of stages (the file it
# names in STAGE_NOTE).
mapfile -t order < <(longest_first "${windows[@]}" "${native[@]}")
for f in "${order[@]}"; do
  command=(clang-tidy-22 --quiet)
  if [[ $f == core/logic/* ]]; then
    command+=(-p build/native-asan)
  else
    command+=(-p build/mingw-i686 "${cross_args[@]}")
  fi
  if [[ $f == core/logic/tests/* || $f == tests/* ]]; then command+=("${test_args[@]}"); fi
  printf '%s\0' "${command[@]}" "$f" ''
done | python3 scripts/tidy_cache.py ${STAGE_NOTE:+--summary "$STAGE_NOTE"} build/lint-cache
echo "lint: ${#scripts[@]} shell scripts, ${#sources[@]} sources through clang-format," \
  "${#order[@]} through clang-tidy: no findings"
