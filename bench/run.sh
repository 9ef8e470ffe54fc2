#!/usr/bin/env bash
# Measures resapply against bench/minimal.c, the least a run has to ask of Windows, and the cost of a huge
# size file, then prints one table. Nothing here passes or fails on a time: the numbers are for reading.
#   bench/run.sh          (as root on Debian 12: installs what is missing first)
# (a) instructions of one run under callgrind, or where valgrind cannot run Wine's loader, the system calls
#     of one run; (b) wall time of whole runs (hyperfine); (c) a 200 MB ScreenArea_New.txt against a 10-byte
#     one, natively through the reading rules and with the real tool under Wine, with peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

[[ $(id -u) == 0 ]] && bash scripts/setup.sh >/dev/null

cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 --target resapply >/dev/null
out=$root/build/bench
mkdir -p "$out"
# The same cross compiler and the same size-minded flags as the tools.
i686-w64-mingw32-gcc-win32 -std=c11 -Os -ffunction-sections -fdata-sections -Wall -Wextra -Werror -mwindows \
  -static -s -Wl,--gc-sections -Wl,--no-insert-timestamp bench/minimal.c -o "$out/minimal.exe"
g++ -std=c++20 -O2 -Wall -Wextra -Werror -Icore bench/ReadBench.cpp core/logic/TextLines.cpp core/logic/ScreenAreaFormat.cpp \
  core/logic/TextToInt32.cpp core/logic/Exceptions.cpp -o "$out/read_bench"

# Each program in a folder of its own, beside its size file; Wine runs them as another user.
work=$(mktemp -d)
# BENCH_KEEP=1 keeps the logs and raw results for a look afterwards.
[[ ${BENCH_KEEP:-} == 1 ]] && echo "raw results in $work" || trap 'rm -rf "$work"' EXIT
small=$(printf '800\r\n600\r\n')
mkdir -p "$work"/{tool,minimal,restore,big}
cp build/mingw-i686/bin/resapply.exe "$work/tool/"
cp build/mingw-i686/bin/resapply.exe "$work/big/"
cp "$out/minimal.exe" "$work/minimal/"
cp "$out/minimal.exe" "$work/restore/"
printf '%s' "$small" >"$work/tool/ScreenArea_New.txt"
printf '%s' "$small" >"$work/minimal/ScreenArea_New.txt"
printf '1024\r\n768\r\n' >"$work/restore/ScreenArea_New.txt"
# Through a process substitution: yes ends by SIGPIPE, which must not fail this script.
{ printf '%s' "$small"; head -c $((200 * 1024 * 1024 - 10)) < <(yes 'junk after the size, never needed'); } \
  >"$work/big/ScreenArea_New.txt"
chmod -R a+rwX "$work"

# (c), natively.
hyperfine -N --warmup 3 --runs 20 --export-json "$work/native-read.json" \
  -n big "$out/read_bench $work/big/ScreenArea_New.txt" -n small "$out/read_bench $work/tool/ScreenArea_New.txt" \
  >"$work/hyperfine-native.log" 2>&1
for name in big tool; do
  /usr/bin/time -v -o "$work/time-native-$name.txt" "$out/read_bench" "$work/$name/ScreenArea_New.txt" >/dev/null
  echo "native_peak_kb_$name=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time-native-$name.txt")" \
    >>"$work/results"
done

# (a), (b) and (c) under Wine, in one wine-run.sh session with a prefix of the benchmark's own. The scripts
# that run there go beside the programs: the user Wine runs as may not be able to reach this tree.
cp -r bench/shim bench/measure-under-wine.sh "$work/"
chmod -R a+rX "$work/shim" "$work/measure-under-wine.sh"
export WINEPREFIX=$out/wineprefix
export PATH=$work/shim:$PATH WINE_RUN_ENV="PATH=$work/shim:$PATH"
scripts/wine-run.sh --inside "$work/measure-under-wine.sh" "$work" >"$work/wine-run.log" 2>&1 || {
  cat "$work/wine-run.log"
  exit 1
}

python3 bench/table.py "$work"
