#!/usr/bin/env bash
# Builds both tools twice from the same source, in two build folders of different paths, and compares the
# executables byte for byte: a time stamp or a build path that leaks into them shows up as a difference. The
# builds made here are the plain build of the tools (the mingw-i686-tools preset: no tests, no clang-tidy), the
# one the README describes.
#   tests/binary/reproducible.sh [SOURCE_DIR [BUILD_DIR]]
# Given BUILD_DIR (a build of the mingw-i686 preset, as CTest gives its own), that build is the first one and
# only the second is made here, later and in a folder of a longer path: so the tools that the tests ran are
# also those that the plain build makes. That folder is kept in BUILD_DIR, so that, as in the first, a change
# compiles again only what it reaches: each object linked into the tools was compiled in each folder at its own
# time and path, and both link again.
set -euo pipefail
source_dir=$(cd "${1:-$(dirname "$0")/../..}" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ -n ${2:-} ]]; then
  builds=("$(cd "$2" && pwd)")
  builds+=("${builds[0]}/reproducible/second-build-with-a-longer-path")
  mkdir -p "${builds[1]}"
  # Up to date already when CTest runs this; a second apart from the build below all the same.
  cmake --build "${builds[0]}" --target resapply resrevert >"$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }
  sleep 1
  made=("${builds[1]}")
else
  builds=("$work/one" "$work/second-build-with-a-longer-path")
  made=("${builds[@]}")
fi

# As the README gives it: the preset leaves the generator to CMake's default, Unix Makefiles.
for build in "${made[@]}"; do
  cmake -S "$source_dir" --preset mingw-i686-tools -B "$build" >"$build.log" 2>&1 || {
    cat "$build.log"
    exit 1
  }
  cmake --build "$build" --parallel "$(nproc)" >>"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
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
