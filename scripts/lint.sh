#!/usr/bin/env bash
# The checks that read the sources without a build: shellcheck over every shell script and clang-format over
# every source of ours; fails on any finding. clang-tidy runs in the builds themselves, beside the compiler
# (cmake/ClangTidy.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
# In the Debian 13 root of the toolchain, so that every machine finds the same.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter scripts/lint.sh "$@"

# Every shell script, following what each sources: *.sh, and files without that ending that start with a
# shell's #! line (.ci/run). One awk reads the first line of each other file, and only that line.
mapfile -t scripts < <(git ls-files '*.sh'
  git ls-files -z ':!:*.sh' | xargs -0r awk 'FNR == 1 && /^#!.*[\/ ](ba)?sh$/ { print FILENAME } { nextfile }')
shellcheck -x "${scripts[@]}"

mapfile -t sources < <(git ls-files '*.cpp' '*.h' ':!:tests/fuzz/corpus/*')
clang-format --dry-run --Werror "${sources[@]}"
echo "lint: ${#scripts[@]} shell scripts, ${#sources[@]} sources through clang-format: no findings"
