#!/usr/bin/env bash
# Reuse never hides a finding: scripts/tidy_cache.py, run again and again on a small project of three files
# (two include one header) with clang-tidy's modernize-use-nullptr, after one change at a time. A change that
# brings a finding fails the run, in every file it reaches, and again on the run after; once it is taken out
# the run passes, and only the files that a change reaches are checked again. No clean result is kept for a file
# that changed while clang-tidy ran, and none for a file under a .clang-tidy that adds compiler arguments.
#   tidy-cache-test.sh TIDY_CACHE_PY
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=tests/harness/expect.sh
source "$here/expect.sh"
tidy_cache=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The project as each run starts from it; the cache outlives the project's copies.
pristine=$scratch/pristine
mkdir -p "$pristine/src" "$pristine/include" "$pristine/over" "$pristine/build"
cat >"$pristine/.clang-tidy" <<'EOF'
Checks: '-*,modernize-use-nullptr'
WarningsAsErrors: '*'
HeaderFilterRegex: '.*'
EOF
cat >"$pristine/include/shared.h" <<'EOF'
inline int *shared() { return nullptr; }
EOF
cat >"$pristine/src/a.cpp" <<'EOF'
#include "shared.h"
int *legacy = 0; // NOLINT
int *a() { return shared(); }
EOF
cat >"$pristine/src/b.cpp" <<'EOF'
#include "shared.h"
int *b() { return shared(); }
EOF
cat >"$pristine/src/c.cpp" <<'EOF'
#ifdef LEGACY
int *old = 0;
#endif
int c(int unused) { return 0; }
EOF
echo 'echo a script' >"$pristine/tool.sh"
project=$scratch/project
for f in a b c; do
  printf '{"directory": "%s/build", "file": "%s", "command": "c++ -I%s/over -I%s/include -std=c++17 -o %s.o -c %s"}\n' \
    "$project" "$project/src/$f.cpp" "$project" "$project" "$f" "$project/src/$f.cpp"
done | sed '1s/^/[/; $!s/$/,/; $s/$/]/' >"$pristine/build/compile_commands.json"

# The runs go through a clang-tidy of the test's own, with clang and clang-scan-deps beside it as beside the real
# one, which it starts. While $scratch/fixing exists, it takes the finding out of a.cpp before it checks a.cpp,
# as an editor might while lint runs.
tidy=$(command -v clang-tidy-22)
mkdir "$scratch/bin"
ln -s "$(dirname "$(realpath "$tidy")")"/{clang,clang-scan-deps} "$scratch/bin/"
cat >"$scratch/bin/clang-tidy" <<EOF
#!/bin/sh
case "\$*" in *src/a.cpp) if [ -e "$scratch/fixing" ]; then sed -i 's/int \*finding = 0;//' src/a.cpp; fi ;; esac
exec "$tidy" "\$@"
EOF
chmod +x "$scratch/bin/clang-tidy"

# What each case changes in a fresh copy of the project, what the run must end with, how many of the three files
# it must check (the others reused), and `fixing` where a.cpp changes while clang-tidy runs. Every case with a
# finding is followed by the project as it was.
cases=(
  'first run||0|3'
  'nothing changed||0|0'
  'a shell script changed|echo "echo more" >>tool.sh|0|0'
  'a finding in a.cpp|echo "int *finding = 0;" >>src/a.cpp|1|1'
  'the same finding, the run after|echo "int *finding = 0;" >>src/a.cpp|1|1'
  'the finding taken out||0|0'
  'a finding in the header that a.cpp and b.cpp include|echo "inline int *bad() { return 0; }" >>include/shared.h|1|2'
  'the finding taken out||0|0'
  'a NOLINT taken away, the preprocessed text unchanged|sed -i "s, // NOLINT,," src/a.cpp|1|1'
  'the NOLINT back||0|0'
  'a header found first in another folder|echo "inline int *shared() { return 0; }" >over/shared.h|1|2'
  'that header removed||0|0'
  'a define added to one compile command|sed -i "s,-o c.o,-DLEGACY -o c.o," build/compile_commands.json|1|1'
  'the define taken out||0|0'
  'a check added in .clang-tidy|sed -i "s/modernize-use-nullptr/&,misc-unused-parameters/" .clang-tidy|1|3'
  'the check taken out||0|0'
  'a finding in a.cpp, taken out while clang-tidy runs|echo "int *finding = 0;" >>src/a.cpp|0|1|fixing'
  'the finding again: that clean result was not kept for it|echo "int *finding = 0;" >>src/a.cpp|1|1'
  'the finding taken out||0|0'
  'a .clang-tidy that adds compiler arguments|echo "ExtraArgs: [-DUNUSED]" >>.clang-tidy|0|3'
  'the same, the run after: no key, so checked again|echo "ExtraArgs: [-DUNUSED]" >>.clang-tidy|0|3'
)
for row in "${cases[@]}"; do
  IFS='|' read -r what change status checked fixing <<<"$row"
  rm -f "$scratch/fixing"
  if [[ $fixing == fixing ]]; then touch "$scratch/fixing"; fi
  rm -rf "$project"
  cp -a "$pristine" "$project"
  (cd "$project" && eval "$change")
  got=0
  output=$(cd "$project" &&
    for f in a b c; do printf '%s\0' "$scratch/bin/clang-tidy" --quiet -p build "src/$f.cpp" ''; done |
    python3 "$tidy_cache" --jobs 2 "$scratch/cache" 2>&1) || got=$?
  expect "$what: exit code" "$got" "$status"
  expect "$what: summary" "$(tail -n1 <<<"$output")" "clang-tidy: $checked of 3 files checked, $((3 - checked)) reused"
  if ((got != 0)) && ! grep -qE 'error: .* \[(modernize-use-nullptr|misc-unused-parameters),' <<<"$output"; then
    expect "$what: the finding printed" "$output" "clang-tidy's finding"
  fi
done
((failures == 0)) || exit 1
echo "tidy_cache.py: ${#cases[@]} runs, each finding failed its run, and reuse followed every change"
