#!/usr/bin/env bash
# Builds both tools twice from the same source, in two build folders of different paths, and compares the
# executables byte for byte: a time stamp or a build path that leaks into them shows up as a difference.
#   tests/binary/reproducible.sh [SOURCE_DIR]
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builds=("$work/one" "$work/second-build-with-a-longer-path")

for build in "${builds[@]}"; do
  cmake -S "$source_dir" --preset mingw-i686 -B "$build" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
  cmake --build "$build" --target resapply resrevert >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
  # A second apart, so that anything stamped with the time of the build differs.
  sleep 1
done

status=0
for tool in resapply resrevert; do
  first=${builds[0]}/bin/$tool.exe
  second=${builds[1]}/bin/$tool.exe
  if cmp -s "$first" "$second"; then
    echo "$tool.exe: identical in both builds ($(stat -c %s "$first") bytes)"
  else
    status=1
    # cmp -l counts offsets from 1.
    cmp -l "$first" "$second" >"$work/$tool.diff" || true
    echo "$tool.exe: the two builds differ in $(wc -l <"$work/$tool.diff") bytes; the first (offset, octal values):"
    head -20 "$work/$tool.diff"
  fi
done
exit "$status"
