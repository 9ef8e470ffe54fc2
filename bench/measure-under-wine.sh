#!/usr/bin/env bash
# The Wine half of bench/run.sh. scripts/wine-run.sh starts it (through the stand-in `wine` in bench/shim)
# with the X server, the prefix and the user of a normal run, so every program here runs in that prefix's
# 1024x768 virtual desktop. One Wine server serves all runs; after every run that switches the display,
# minimal.exe in the folder "restore" switches it back to 1024x768 before anything else is measured.
#   measure-under-wine.sh WORK_DIR
# WORK_DIR holds tool/ (resapply.exe), minimal/ (minimal.exe), restore/, big/ (resapply.exe beside a
# 200 MB size file); results go to WORK_DIR/wine-results as key=value lines.
set -uo pipefail
work=$1
results=$work/wine-results
wine=/usr/lib/wine/wine
restore="$wine $work/restore/minimal.exe"

wineserver -p
trap 'wineserver -k' EXIT
# The first run starts the prefix's own services and the desktop; nothing before it is measured.
$restore

# (a) Instruction count with callgrind, where valgrind can run the Wine loader.
callgrind_count() {
  local name=$1 exe=$2 out=$work/callgrind-$1
  mkdir -p "$out"
  if timeout 600 valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out/callgrind.%p" \
    $wine "$exe" >"$out/valgrind.log" 2>&1; then
    # Every process valgrind followed (the loader and what it executes) adds its instructions.
    awk '/^totals:/ { sum += $2 } END { print sum + 0 }' "$out"/callgrind.* 2>/dev/null
  else
    echo 0
  fi
  $restore
}
for name in resapply minimal; do
  exe=$work/tool/resapply.exe
  [[ $name == minimal ]] && exe=$work/minimal/minimal.exe
  echo "callgrind_$name=$(callgrind_count "$name" "$exe")" >>"$results"
done
reason=$(grep -m1 -E "out of memory|cannot|fatal|Killed|error" "$work/callgrind-resapply/valgrind.log" | sed 's/^==[0-9]*== *//')
echo "callgrind_failure=$reason" >>"$results"

# (a, fallback) System calls the emulated Windows process makes, counted by QEMU's own trace: the same work
# gives the same count to within a few dozen calls. The median of three runs.
syscall_count() {
  local exe=$1 counts=() trace
  trace=$(mktemp -p "$work")
  for _ in 1 2 3; do
    QEMU_STRACE=1 $wine "$exe" 2>"$trace" >/dev/null
    counts+=("$(grep -c ' = ' "$trace")")
    $restore
  done
  rm -f "$trace"
  printf '%s\n' "${counts[@]}" | sort -n | sed -n 2p
}
if [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then
  echo "syscalls_resapply=$(syscall_count "$work/tool/resapply.exe")" >>"$results"
  echo "syscalls_minimal=$(syscall_count "$work/minimal/minimal.exe")" >>"$results"
fi

# (b) Wall time of whole runs, the restore before each one not counted.
hyperfine --warmup 2 --runs 20 --prepare "$restore" --export-json "$work/wall.json" \
  -n resapply "$wine $work/tool/resapply.exe" -n minimal "$wine $work/minimal/minimal.exe" \
  >"$work/hyperfine-wall.log" 2>&1

# (c) The real tool beside a 200 MB size file and beside a 10-byte one: time and peak memory.
hyperfine --warmup 1 --runs 5 --prepare "$restore" --export-json "$work/wine-read.json" \
  -n big "$wine $work/big/resapply.exe" -n small "$wine $work/tool/resapply.exe" \
  >"$work/hyperfine-wine-read.log" 2>&1
for name in big tool; do
  /usr/bin/time -v -o "$work/time-wine-$name.txt" $wine "$work/$name/resapply.exe"
  $restore
  echo "wine_peak_kb_$name=$(awk -F': ' '/Maximum resident/ { print $2 }' "$work/time-wine-$name.txt")" >>"$results"
done
exit 0
