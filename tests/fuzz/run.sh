#!/usr/bin/env bash
# Builds the fuzz target over the size-file reading rules with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs it for FUZZ_SECONDS seconds (60 unless set), starting
# from the committed seeds. New inputs it finds stay in build/fuzz/corpus; a failing input lands in build/fuzz.
# A target that has been fuzzed that long before, and passed, is not fuzzed again while what it is compiled from
# and FUZZ_SECONDS are the same: the sources as the preprocessor prints them (without comments or line markers,
# but with their line breaks and indentation, so that re-wrapping a line fuzzes again), the flags and the
# compiler. It then only runs every input of both corpora once, the committed seeds and all it found before, with
# the target built before (a failure it finds then names the lines of the sources as they were). Each of its
# objects is compiled again only when what it is compiled from has changed.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
out=build/fuzz
mkdir -p "$out/corpus"

sources=(tests/fuzz/ScreenAreaFuzzer.cpp core/logic/ScreenAreaFormat.cpp core/logic/TextLines.cpp
  core/logic/TextToInt32.cpp core/logic/Exceptions.cpp)
flags=(-std=c++20 -g -O1 "-fsanitize=fuzzer,address,undefined" -fno-sanitize-recover=all -fno-omit-frame-pointer
  -Wall -Wextra -Wconversion -Werror -Icore)
# What each object is compiled from: the compiler, the flags and its source as the preprocessor prints it (-P
# leaves out the line markers, so that a comment changes nothing); and what the target is fuzzed with: its
# objects and the seconds.
compiler=$(clang++ --version)
object_keys=()
for source in "${sources[@]}"; do
  object_keys+=("$({
    echo "$compiler"
    printf '%s\n' "${flags[@]}"
    clang++ "${flags[@]}" -E -P "$source"
  } | sha256sum | cut -d' ' -f1)")
done
key=$(printf '%s\n' "${object_keys[@]}" "$seconds" | sha256sum | cut -d' ' -f1)
passed=$out/passed

if [[ -x $out/screen_area_fuzzer && -f $passed && $(<"$passed") == "$key" ]]; then
  "$out/screen_area_fuzzer" -runs=0 "$out/corpus" tests/fuzz/corpus -max_len=1024 -artifact_prefix="$out/"
  echo "fuzz: the target passed ${seconds} s before, compiled from the same; every input of its corpora ran again" \
    >"${STAGE_NOTE:-/dev/null}"
  exit 0
fi

rm -f "$passed"
# Each object compiled again only when what it is compiled from has changed.
mkdir -p "$out/objects"
objects=() compiled=0
for i in "${!sources[@]}"; do
  object=$out/objects/$(basename "${sources[i]}" .cpp).o
  if [[ ! -f $object.key || $(<"$object.key") != "${object_keys[i]}" ]]; then
    rm -f "$object.key"
    clang++ "${flags[@]}" -c "${sources[i]}" -o "$object"
    echo "${object_keys[i]}" >"$object.key"
    compiled=$((compiled + 1))
  fi
  objects+=("$object")
done
clang++ "${flags[@]}" "${objects[@]}" -o "$out/screen_area_fuzzer"
# Inputs long enough for ReadSettledPrefix to go through many chunks.
"$out/screen_area_fuzzer" "$out/corpus" tests/fuzz/corpus -max_total_time="$seconds" -max_len=1024 \
  -artifact_prefix="$out/" -print_final_stats=1
echo "$key" >"$passed"
echo "fuzz: $seconds s, the target built again ($compiled of ${#sources[@]} objects compiled)" \
  >"${STAGE_NOTE:-/dev/null}"
