#!/usr/bin/env bash
# Measures resapply against bench/minimal.c, the least a run has to ask of Windows, and the cost of a huge
# size file, then prints one table. Nothing here passes or fails on a time: the numbers are for reading.
#   bench/run.sh          (as root on Debian 12 or 13: installs what is missing first)
# (a) instructions of one run under callgrind where valgrind can run Wine's loader, and wherever 32-bit programs
#     run under QEMU the system calls of one run, as QEMU's trace counts them (where they run natively and
#     callgrind fails, neither); (b) wall time of whole runs (hyperfine); (c) a 200 MB ScreenArea_New.txt against a 10-byte
#     one, natively through the reading rules and with the real tool under Wine, with peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Set-up on the machine itself, the rest in the Debian 13 root of the toolchain.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter --set-up bench/run.sh "$@"

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target resapply >/dev/null
out=$root/build/bench
mkdir -p "$out"
# The same cross compiler and the same size-minded flags as the tools.
i686-w64-mingw32-gcc-win32 -std=c11 -Os -ffunction-sections -fdata-sections -Wall -Wextra -Werror -mwindows \
  -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp bench/minimal.c -o "$out/minimal.exe"
g++ -std=c++20 -O2 -Wall -Wextra -Werror -Icore bench/ReadBench.cpp core/logic/TextLines.cpp core/logic/ScreenAreaFormat.cpp \
  core/logic/TextToInt32.cpp core/logic/Exceptions.cpp -o "$out/read_bench"

# Each program in a folder of its own, beside its size file, in a work folder of this script's own (mode 700).
# Wine's half gets a copy through wine-run.sh and hands its results back into wine/.
work=$(mktemp -d)
# BENCH_KEEP=1 keeps the logs and raw results for a look afterwards.
if [[ ${BENCH_KEEP:-} == 1 ]]; then
  echo "raw results in $work"
else
  trap 'rm -rf "$work"' EXIT
fi
small=$(printf '800\r\n600\r\n')
input=$work/input
mkdir -p "$input"/{tool,minimal,restore,big}
cp build/mingw-i686/bin/resapply.exe "$input/tool/"
cp build/mingw-i686/bin/resapply.exe "$input/big/"
cp "$out/minimal.exe" "$input/minimal/"
cp "$out/minimal.exe" "$input/restore/"
cp bench/measure-under-wine.sh "$input/"
printf '%s' "$small" >"$input/tool/ScreenArea_New.txt"
printf '%s' "$small" >"$input/minimal/ScreenArea_New.txt"
printf '1024\r\n768\r\n' >"$input/restore/ScreenArea_New.txt"
# Through a process substitution: yes ends by SIGPIPE, which must not fail this script.
{ printf '%s' "$small"; head -c $((200 * 1024 * 1024 - 10)) < <(yes 'junk after the size, never needed'); } \
  >"$input/big/ScreenArea_New.txt"

# (c), natively.
hyperfine -N --warmup 3 --runs 20 --export-json "$work/native-read.json" \
  -n big "$out/read_bench $input/big/ScreenArea_New.txt" -n small "$out/read_bench $input/tool/ScreenArea_New.txt" \
  >"$work/hyperfine-native.log" 2>&1
for name in big tool; do
  /usr/bin/time -v -o "$work/time-native-$name.txt" "$out/read_bench" "$input/$name/ScreenArea_New.txt" >/dev/null
  echo "native_peak_kb_$name=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time-native-$name.txt")" \
    >>"$work/results"
done

# (a), (b) and (c) under Wine, in one wine-run.sh session: the script runs in the run folder, with the X server,
# the prefix and the user of a normal run. Under QEMU, callgrind's runs and the timed ones take far longer than a
# test: the run gets an hour.
scripts/harness/wine-run.sh --seconds 3600 --folder "$input" --results "$work/wine" \
  --bash measure-under-wine.sh >"$work/wine-run.log" 2>&1 || {
  cat "$work/wine-run.log"
  exit 1
}

python3 bench/table.py "$work"
