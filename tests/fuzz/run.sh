#!/usr/bin/env bash
# Builds the fuzz target over the size-file reading rules with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz and runs it for FUZZ_SECONDS seconds (60 unless set), starting
# from the committed seeds. New inputs it finds stay in build/fuzz/corpus; a failing input lands in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
out=build/fuzz
mkdir -p "$out/corpus"

clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -Wall -Wextra -Wconversion -Werror -Icore \
  tests/fuzz/ScreenAreaFuzzer.cpp core/logic/ScreenAreaFormat.cpp core/logic/TextLines.cpp core/logic/TextToInt32.cpp \
  core/logic/Exceptions.cpp \
  -o "$out/screen_area_fuzzer"

# Inputs long enough for ReadSettledPrefix to go through many chunks.
"$out/screen_area_fuzzer" "$out/corpus" tests/fuzz/corpus -max_total_time="$seconds" -max_len=1024 \
  -artifact_prefix="$out/" -print_final_stats=1
