# shellcheck shell=bash disable=SC2034 # wine-root.sh, which sources this, reads every variable
# The root in which root builds, checks and tests everything (in-toolchain.sh), so that every machine builds with
# the same compilers and linters, whatever Debian it runs. Sourced by wine-root.sh, which makes it again when this
# file or itself changes.
suite=trixie architectures=amd64
# The builds (CMake, Ninja, and make for the plain build as the README gives it, GCC, MinGW-w64, GoogleTest,
# python3-pefile for the executables' checks, zip for the package), the checks (clang and its sanitizers' runtime for the fuzz target, clang-format, clang-tidy 22, the
# shell scripts' linter, git for the list of files), the tests of the scripts and what wine-run.sh needs on
# root's side (bubblewrap, util-linux and mount, procps, gawk, python3, keyutils for each sandbox's own session
# keyring), python3-seccomp for the sandbox's system call filter, libcap's tools for the check that no file of
# the Wine root has a capability, hyperfine and time for the benchmark. clang-tidy is version 22, not Debian 13's
# default 19: since 21 it no longer runs its checks over the declarations of system headers, which took four
# fifths of its time on our files (windows.h, the C++ library and GoogleTest in every one).
packages=(
  cmake ninja-build make g++ libgtest-dev googletest clang libclang-rt-dev clang-format clang-tidy-22 python3
  python3-pefile g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 shellcheck git zip unzip bubblewrap util-linux
  mount procps gawk bash coreutils findutils tar sed grep hyperfine time keyutils python3-seccomp libcap2-bin
)
commands=(cmake ctest cpack ninja make g++ clang++ clang-format clang-tidy-22 i686-w64-mingw32-g++-win32
  i686-w64-mingw32-windres shellcheck git zip bwrap setpriv prlimit unshare mount script pgrep ipcs awk python3
  hyperfine time keyctl)
excluded=(--dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*')
# shellcheck disable=SC2016
hooks=(--customize-hook='mkdir -p "$1/var/lib/restools"')
