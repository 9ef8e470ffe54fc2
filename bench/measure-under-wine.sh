#!/usr/bin/env bash
# The Wine half of bench/run.sh. scripts/harness/wine-run.sh --bash runs it in a run folder holding bench/run.sh's
# input, with the X server, the prefix and the user of a normal run, so every program here runs in that
# prefix's 1024x768 virtual desktop. One Wine server serves all runs; after every run that switches the display,
# minimal.exe in the folder "restore" switches it back to 1024x768 before anything else is measured.
#   measure-under-wine.sh      (in the run folder)
# The run folder holds tool/ (resapply.exe), minimal/ (minimal.exe), restore/, big/ (resapply.exe beside a
# 200 MB size file); results go to results/ (wine-results as key=value lines, hyperfine's JSON and logs), which
# wine-run.sh hands back.
set -uo pipefail
work=$PWD
out=$work/results
results=$out/wine-results
wine=/usr/lib/wine/wine
restore="$wine $work/restore/minimal.exe"

wineserver -p
trap 'wineserver -k' EXIT
# The first run starts the prefix's own services and the desktop; nothing before it is measured.
$restore

# (a) Instruction count with callgrind, where valgrind can run the Wine loader.
callgrind_count() {
  local name=$1 exe=$2 dir=$work/callgrind-$1
  mkdir -p "$dir"
  if timeout 600 valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$dir/callgrind.%p" \
    $wine "$exe" >"$dir/valgrind.log" 2>&1; then
    # Every process valgrind followed (the loader and what it executes) adds its instructions.
    awk '/^totals:/ { sum += $2 } END { print sum + 0 }' "$dir"/callgrind.* 2>/dev/null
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
# Why a count is missing: callgrind under Wine now and then fails an assertion of its own on a signal.
reason=$(grep -h -m1 -E "Assertion|out of memory|cannot|fatal|Killed|error" "$work"/callgrind-*/valgrind.log |
  head -n1 | sed 's/^==[0-9]*== *//')
echo "callgrind_failure=$reason" >>"$results"

# (a) Wherever QEMU runs it: the system calls the emulated Windows process makes, counted by QEMU's own trace: the same work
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
hyperfine --warmup 2 --runs 20 --prepare "$restore" --export-json "$out/wall.json" \
  -n resapply "$wine $work/tool/resapply.exe" -n minimal "$wine $work/minimal/minimal.exe" \
  >"$out/hyperfine-wall.log" 2>&1

# (c) The real tool beside a 200 MB size file and beside a 10-byte one: time and peak memory.
hyperfine --warmup 1 --runs 5 --prepare "$restore" --export-json "$out/wine-read.json" \
  -n big "$wine $work/big/resapply.exe" -n small "$wine $work/tool/resapply.exe" \
  >"$out/hyperfine-wine-read.log" 2>&1
for name in big tool; do
  /usr/bin/time -v -o "$out/time-wine-$name.txt" $wine "$work/$name/resapply.exe"
  $restore
  echo "wine_peak_kb_$name=$(awk -F': ' '/Maximum resident/ { print $2 }' "$out/time-wine-$name.txt")" >>"$results"
done
exit 0
