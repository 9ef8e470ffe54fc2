#!/usr/bin/env bash
# The README's plain build of the two tools with Debian 12's own MinGW-w64 (GCC 12) and CMake (3.25), in the
# Debian 12 root that set-up makes with only the packages the README names (scripts/harness/wine-root.sh
# --debian12): the mingw-i686-tools preset with CMake's default generator and make, as an ordinary user (uid 1000
# in a user namespace of its own, with no capability), without a network, the source read-only; then cpack's zip,
# checked as the package's test checks it. BUILD_DIR is kept between runs, so a later run builds again only what
# a change reaches, as make does for anyone. CTest checks the tools it leaves in BUILD_DIR/bin as it checks the
# cross build's.
#   debian12-build.sh SOURCE_DIR BUILD_DIR      (as root, after set-up)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$2
root=$(bash "$source_dir/scripts/harness/wine-root.sh" --debian12 --print-path)
mkdir -p -- "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

# Each step in a sandbox of its own; the build folder is the only place it writes to.
in_debian12() {
  bwrap --unshare-all --unshare-user --uid 1000 --gid 1000 --disable-userns --die-with-parent --new-session \
    --ro-bind "$root" / --proc /proc --dev /dev --tmpfs /tmp --tmpfs /run \
    --ro-bind "$source_dir" /run/source --bind "$build_dir" /run/build --remount-ro /run \
    --clearenv --setenv PATH /usr/bin:/bin --setenv HOME /tmp --chdir /run/source -- "$@"
}

in_debian12 i686-w64-mingw32-g++-win32 --version | sed -n 1p
in_debian12 cmake --version | sed -n 1p
if ! { in_debian12 cmake --preset mingw-i686-tools -B /run/build &&
  in_debian12 cmake --build /run/build -j "$(nproc)"; } >"$build_dir.log" 2>&1; then
  cat -- "$build_dir.log"
  exit 1
fi
in_debian12 cmake -DBUILD_DIR=/run/build -P /run/source/tests/package/CheckPackage.cmake
echo "the zip of Debian 12's cpack holds what it should"
for tool in resapply resrevert; do
  echo "$tool.exe: $(stat -c %s -- "$build_dir/bin/$tool.exe") bytes"
done
