# shellcheck shell=bash disable=SC2034 # wine-root.sh, which sources this, reads every variable
# A Debian 12 machine with only what the README names for the plain build of the tools (MinGW-w64 and CMake, with
# the make that CMake recommends, and python3), in which tests/binary/debian12-build.sh builds them as a Debian 12
# user would, with GCC 12 and CMake 3.25. Sourced by wine-root.sh, which makes it again when this file or itself
# changes.
suite=bookworm architectures=amd64
packages=(g++-mingw-w64-i686 cmake make python3)
commands=(i686-w64-mingw32-g++-win32 i686-w64-mingw32-windres cmake cpack make python3)
excluded=(--dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*')
hooks=()
