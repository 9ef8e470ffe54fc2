#!/usr/bin/env bash
# Builds everything and runs every test: the platform-free rules natively under AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests of the scripts, shellcheck and clang-format over every script and source,
# the fuzz target, then the Windows-side tests under Wine. clang-tidy runs within the builds, beside the compiler,
# on each source that a change reaches (cmake/ClangTidy.cmake). Installs what is missing first.
#
# Once both builds are configured, three lines of work share the machine's cores: shellcheck and clang-format
# (scripts/lint.sh), the fuzz run (its 60 s are a core's minute whatever the order, so it starts first), and the
# builds and tests, where the native tests go beside the cross build and the Windows-side tests, which need
# nothing of theirs. A busy machine makes them slower, not wrong: a test waits on a condition, with a bound of its
# own, but for one native test that waits out a 10 s time limit. What runs beside the builds and tests writes into
# build/test-logs/ and is printed when it ends. The time of each stage comes at the end: when it started and how
# long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# Set-up on the machine itself, with the Debian 12 root of the plain build's check; everything else in the Debian 13
# root of the toolchain, whatever Debian the machine runs. The time set-up took goes into the table.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter --set-up --debian12 scripts/test.sh "$@"

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
if [[ -f build/set-up-time ]]; then mv build/set-up-time "$logs/times"; fi
start=$SECONDS

# stage NAME COMMAND...: runs the command and notes when it started and how long it took, and the line that the
# command wrote into the file named in STAGE_NOTE, if it wrote one (how much earlier work it reused).
stage() {
  local name=$1 begin=$SECONDS status=0 note
  shift
  note=$(mktemp "$logs/note.XXXXXX")
  STAGE_NOTE=$note "$@" || status=$?
  printf '%s\t%d\t%d\t%s%s\n' "$name" $((begin - start)) $((SECONDS - begin)) \
    "$(if ((status == 0)); then echo passed; else echo "FAILED ($status)"; fi)" \
    "$(if [[ -s $note ]]; then echo "; $(head -n1 "$note")"; fi)" >>"$logs/times"
  rm -f "$note"
  return "$status"
}
# The machine's processor time so far, in clock ticks: busy, then all (the first line of /proc/stat). Wine's
# processes end in sandboxes whose time no parent here is told of, so the stages' own times cannot be added up;
# the whole machine's can, and on a machine that does nothing else it is what this run used.
processor_ticks() {
  awk '$1 == "cpu" { all = 0; for (i = 2; i <= NF; i++) all += $i; print all - $5 - $6, all; exit }' /proc/stat
}
read -r busy_before all_before < <(processor_ticks)
# shellcheck disable=SC2317 # the trap runs it
print_times() {
  local status=$?
  echo
  echo "Stages (seconds from the start, and how long each took):"
  [[ -f $logs/times ]] && sort -t$'\t' -k2,2n "$logs/times" |
    awk -F'\t' '{ printf "  %5d  %5d s  %-52s %s\n", $2, $3, $1, $4 }'
  printf '  total  %5d s\n' $((SECONDS - start))
  local busy all ticks
  read -r busy all < <(processor_ticks)
  ticks=$(getconf CLK_TCK)
  printf "  The machine's %d processors were busy for %d s of the %d s they had (all its work, not only this run's)\n" \
    "$(nproc --all)" $(((busy - busy_before) / ticks)) $(((all - all_before) / ticks))
  exit "$status"
}
trap print_times EXIT

# A line of work beside this one: its output in a log, its exit code when waited for.
beside() {
  local name=$1
  shift
  "$@" >"$logs/$name.log" 2>&1 &
}
# Prints what a line beside this one wrote once it has ended; fails when it failed.
collect() {
  local name=$1 pid=$2 status=0
  wait "$pid" || status=$?
  echo "=== $name (build/test-logs/$name.log)"
  if ((status == 0)); then tail -n 3 "$logs/$name.log"; else cat "$logs/$name.log"; fi
  return "$status"
}

stage "configure native-asan" cmake --preset native-asan
stage "configure mingw-i686" cmake --preset mingw-i686

beside lint stage "lint: shellcheck, clang-format (beside)" bash scripts/lint.sh
lint=$!
beside fuzz stage "fuzz, ${FUZZ_SECONDS:-60} s (beside)" env FUZZ_SECONDS="${FUZZ_SECONDS:-60}" bash tests/fuzz/run.sh
fuzz=$!

status=0
# Builds a preset, and notes how many of its build's steps Ninja ran (it runs only those that a change reaches),
# and on how many of the files it checks clang-tidy ran: those whose compile ran.
# shellcheck disable=SC2317 # run by stage
build() {
  local preset=$1 output total ran checked status=0
  output=$(mktemp "$logs/build.XXXXXX")
  cmake --build --preset "$preset" | tee "$output" || status=$?
  total=$(ninja -C "build/$preset" -t commands | wc -l)
  ran=$(sed -n 's|^\[[0-9]*/\([0-9]*\)\].*|\1|p' "$output" | tail -n 1)
  # The objects whose compile runs clang-tidy first: CMake gives each a CODE_CHECK in build.ninja.
  awk '/^build / { object = $2; sub(/:$/, "", object) } /^  CODE_CHECK = .*--tidy=/ { print object }' \
    "build/$preset/build.ninja" >"$output.checked"
  checked=$(sed -n 's|^\[[0-9]*/[0-9]*\] Building CXX object ||p' "$output" | grep -cFxf "$output.checked" || true)
  echo "${ran:=0} of $total build steps run, $((total - ran)) reused; clang-tidy on $checked of" \
    "$(wc -l <"$output.checked") files" >"$STAGE_NOTE"
  rm -f "$output" "$output.checked"
  return "$status"
}

# Runs a preset's tests, and notes how many of those that can be reused were (cmake/TestReuse.cmake), and where
# the time went: the entries that took 5 s or more, longest first.
# shellcheck disable=SC2317 # run by stage
run_tests() {
  local preset=$1 reuse=$logs/$1.reuse output=$logs/$1.ctest status=0 reused ran longest
  shift
  : >"$reuse"
  TEST_REUSE_LOG=$PWD/$reuse ctest --preset "$preset" "$@" | tee "$output" || status=$?
  reused=$(grep -c '^reused' "$reuse" || true)
  ran=$(grep -c '^ran' "$reuse" || true)
  longest=$(awk '/ Test +#[0-9]+: / && $NF == "sec" && $(NF - 1) >= 5 { printf "%s %.0f\n", $4, $(NF - 1) }' \
    "$output" | sort -k2,2nr | awk '{ printf "%s%s %s s", (NR > 1 ? ", " : ""), $1, $2 }')
  echo "$reused of $((reused + ran)) reusable tests reused (passed before on the same inputs), $ran run;" \
    "${longest:-no entry took 5 s}" >"$STAGE_NOTE"
  return "$status"
}

stage "build native-asan, with clang-tidy" build native-asan || status=$?
if ((status == 0)); then
  # The native tests mostly wait (one waits out a 10 s time limit), so the cross build and then the Windows side
  # go on beside them.
  beside native-tests stage "test native-asan (beside)" run_tests native-asan -j"$(nproc)"
  native_tests=$!
  stage "build mingw-i686, with clang-tidy" build mingw-i686 || status=$?
  if ((status == 0)); then
    stage "test mingw-i686 (Windows side, under Wine)" run_tests mingw-i686 || status=$?
  fi
  collect native-tests "$native_tests" || status=$?
fi
collect fuzz "$fuzz" || status=$?
collect lint "$lint" || status=$?
exit "$status"
