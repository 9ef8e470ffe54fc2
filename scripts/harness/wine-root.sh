#!/usr/bin/env bash
# Makes one of the two Debian 13 ("trixie") roots of the project, as root, and prints its path on its last line:
#   wine-root.sh [--toolchain] [--print-path] [--base DIR]
# Without --toolchain, the folder wine-root in DIR (/var/lib/restools unless given; the tests give another), in
# which Windows programs run under Wine 10: the `/` of a run's sandbox, which binds it read-only. With it, the
# folder toolchain-root beside it, in which root builds, tests and lints (scripts/harness/in-toolchain.sh), so that
# every machine builds with the same compilers and linters, whatever Debian it runs. The two are apart so that
# the programs a run may attack hold no compiler, and a change to one list makes only its own root again.
# Each is kept between runs and made again only when its package list or this script changes: NAME.stamp
# beside it holds a hash of both, written once the root is whole. A new root is made in a folder of its own
# beside the old one and renamed into place only when complete, so a failed or interrupted build leaves either
# the old root or none, never half of one. Safe to run again.
#   --print-path    only prints where the root is, or fails when there is no up-to-date root there
# Packages come from Debian, from the mirror that this machine's own apt sources use for its release's main
# component, with that source's options (scripts/harness/apt_source.py).
set -euo pipefail
# As given, not made absolute: CI runs it from a tree that a private /tmp covers, which only the current folder
# still reaches.
here=$(dirname "$0")
script=$0

suite=trixie
name=wine-root architectures=amd64,i386
# What runs inside a run: Wine with its 32-bit part, its native server (wine64's) and its fonts, QEMU's
# emulator for kernels that cannot run 32-bit programs (scripts/harness/restools.sh), the X server and what sets it
# up (mcookie, xauth, xdpyinfo), the shell and tools of scripts/harness/wine-run.sh's session, python3 for a probe of the
# harness, ImageMagick for the pictures, valgrind, hyperfine and time for the benchmark, and the locales, of
# which ja_JP.UTF-8 is made below (C.UTF-8 is built in; a failure of the hook that makes it fails the build).
packages=(
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils bash coreutils util-linux mount qemu-user-static tar
  findutils python3 imagemagick valgrind hyperfine time locales
)
# Checked in every new root, so that a package that no longer brings what a run needs fails here, by name.
# (mcookie is util-linux's in Debian 13 as in 12.)
commands=(wine wineserver wineboot Xvfb xauth xdpyinfo mcookie flock setsid setpriv mount qemu-i386-static bash tar
  find python3 convert valgrind hyperfine time)
# Left out: QEMU's emulators of other processors than 32-bit x86 (some 450 MB), documentation.
excluded=(--dpkgopt='path-exclude=/usr/bin/qemu-*' --dpkgopt='path-include=/usr/bin/qemu-i386'
  --dpkgopt='path-include=/usr/bin/qemu-i386-static' --dpkgopt='path-exclude=/usr/share/doc/*'
  --dpkgopt='path-exclude=/usr/share/man/*')
# The hooks' $1 is the new root, as mmdebstrap gives it. /var/lib/restools is where a run's sandbox mounts the
# folder that holds its Wine area, and where the toolchain sees both roots: a read-only root cannot have a mount
# point made in it.
# shellcheck disable=SC2016
# No program of the root keeps a file capability (gstreamer's PTP helper comes with three): libcap's own tools
# list and remove them in the Wine root, and a check of both roots below fails the build when one is left.
hooks=(--customize-hook='chroot "$1" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8'
  --customize-hook='mkdir -p "$1/var/lib/restools"'
  --customize-hook='chroot "$1" find / -xdev -type f -exec /usr/sbin/getcap -- {} + | cut -d" " -f1 |
    while read -r f; do chroot "$1" /usr/sbin/setcap -r "$f" || exit 1; done')

print_only='' base=/var/lib/restools toolchain=''
while (($#)); do
  case $1 in
  --toolchain) toolchain=yes; shift ;;
  --print-path) print_only=yes; shift ;;
  --base) base=${2:?--base needs a folder}; shift 2 ;;
  *) echo "wine-root.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ -n $toolchain ]]; then
  name=toolchain-root architectures=amd64
  # The builds (CMake, Ninja, GCC, MinGW-w64, GoogleTest, python3-pefile for the executables' checks, zip for the
  # package), the checks (clang and its sanitizers' runtime for the fuzz target, clang-format, clang-tidy 22, the
  # shell scripts' linter, git for the list of files), the tests of the scripts and what wine-run.sh needs on
  # root's side (bubblewrap, util-linux and mount, procps, gawk, python3, keyutils for each sandbox's own session
  # keyring), python3-seccomp for the sandbox's system call filter, libcap's tools for the check that no file of
  # the Wine root has a capability, hyperfine and time for the benchmark. clang-tidy is version 22, not Debian 13's
  # default 19: since 21 it no longer runs its checks over the declarations of system headers, which took four
  # fifths of its time on our files (windows.h, the C++ library and GoogleTest in every one).
  packages=(
    cmake ninja-build g++ libgtest-dev googletest clang libclang-rt-dev clang-format clang-tidy-22 python3
    python3-pefile g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 shellcheck git zip unzip bubblewrap util-linux
    mount procps gawk bash coreutils findutils tar sed grep hyperfine time keyutils python3-seccomp libcap2-bin
  )
  commands=(cmake ctest cpack ninja g++ clang++ clang-format clang-tidy-22 i686-w64-mingw32-g++-win32
    i686-w64-mingw32-windres shellcheck git zip bwrap setpriv prlimit unshare mount script pgrep ipcs awk python3
    hyperfine time keyctl)
  excluded=(--dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*')
  # shellcheck disable=SC2016
  hooks=(--customize-hook='mkdir -p "$1/var/lib/restools"')
fi

root=$base/$name stamp=$base/$name.stamp

fail() {
  echo "wine-root.sh: $*" >&2
  exit 1
}

# The root is run from by restools and read by root: no one but root may change the folder it lies in, nor any
# folder above that. A folder may not be a symbolic link, so the path means what it says.
check_root_only() {
  local dir=$1 owner mode
  while :; do
    [[ -d $dir && ! -L $dir ]] || fail "$dir is not a folder"
    read -r owner mode < <(stat -c '%u %a' -- "$dir")
    ((owner == 0)) || fail "$dir belongs to user $owner, not to root"
    ((8#$mode & 8#022)) && fail "$dir (mode $mode) may be changed by others than root"
    [[ $dir == / ]] && return
    dir=$(dirname -- "$dir")
  done
}

wanted_stamp() {
  { printf '%s\n' "$suite" "$name" "${packages[@]}"; cat -- "$script"; } | sha256sum | cut -d' ' -f1
}

up_to_date() {
  [[ -d $root && ! -L $root && -f $stamp ]] && [[ $(cat -- "$stamp") == "$(wanted_stamp)" ]]
}

[[ $base == /* ]] || fail "--base needs an absolute path: $base"
if [[ -n $print_only ]]; then
  up_to_date || fail "no up-to-date $name in $base: run scripts/setup.sh as root"
  echo "$root"
  exit 0
fi

((EUID == 0)) || fail "run it as root"
check_root_only "$(dirname -- "$base")"
[[ -e $base ]] || mkdir -m 755 -- "$base"
check_root_only "$base"

# One build of a root at a time, while the other root may be made beside it (set-up makes both at once): each root
# has a lock of its own, which makes folders of its earlier builds that were killed safe to remove. Only root may
# open it (mode 600: a file that another user can open for reading can be locked by that user), and a wait for
# another set-up has a limit.
lock=$base/roots.$name.lock
(umask 077 && : >>"$lock")
chmod 600 -- "$lock"
exec 9>>"$lock"
flock -w 1200 9 || fail "another set-up has held $lock for 20 minutes; try again when it has ended"

# A folder that mmdebstrap built in may still hold its mounts (/proc, /dev) when the build was killed: those go
# first, and the removal never crosses into another file system.
remove_tree() {
  local dir=$1 mounts
  mapfile -t mounts < <(awk -v top="$dir" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r)
  if ((${#mounts[@]})); then umount -l -- "${mounts[@]}"; fi
  rm -rf --one-file-system -- "$dir"
}
for old in "$base/$name".build.* "$base/$name".old.*; do
  [[ -e $old ]] && remove_tree "$old"
done

if up_to_date; then
  echo "$root"
  exit 0
fi

command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed: run scripts/setup.sh"

build=$(mktemp -d "$base/$name.build.XXXXXX")
trap 'remove_tree "$build"' EXIT
# Becomes the sandbox's `/`; apt's download user must reach the package cache in it.
chmod 755 "$build"
mkdir "$build/.sources" "$build/root"
source=$(python3 "$here/apt_source.py" --suite "$suite" "$build/.sources") ||
  fail "no mirror for $suite in this machine's apt sources (see above)"

log=$base/$name.log
started=$SECONDS
echo "wine-root.sh: making the $suite root in $root (log: $log)" >&2
if ! mmdebstrap --mode=root --variant=apt --architectures="$architectures" \
  --include="$(IFS=,; echo "${packages[*]}")" "${excluded[@]}" "${hooks[@]}" \
  "$suite" "$build/root" "$source" >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  fail "mmdebstrap could not make the $suite root; the whole log is in $log"
fi

# Whether ROOT holds an executable at PATH, with links followed inside ROOT: a link there may name a path that
# only the root has (/usr/bin/wine does).
root_has() {
  local root=$1 path=$1$2 target hops=0
  while [[ -L $path ]] && ((hops++ < 16)); do
    target=$(readlink -- "$path")
    if [[ $target == /* ]]; then path=$root$target; else path=$(dirname -- "$path")/$target; fi
  done
  [[ -f $path && -x $path ]]
}

missing=()
for command in "${commands[@]}"; do
  root_has "$build/root" "/usr/bin/$command" || missing+=("$command")
done
((${#missing[@]} == 0)) || fail "the new root lacks ${missing[*]}; check the package list in $script"

# Nothing in the root may be changed by another user from outside a sandbox (its /tmp and /var/tmp are mode 1777
# as made; a group of the root's may share its number with a group of this machine's), and none of its programs
# may gain rights when started from outside a sandbox either.
find "$build/root" -xdev \( -type d -o -type f \) -perm /022 -exec chmod go-w -- {} +
find "$build/root" -xdev -type f -perm /6000 -exec chmod ug-s -- {} +
capable=$(/usr/sbin/getcap -r -- "$build/root") || fail "getcap could not read the new root"
[[ -z $capable ]] || fail "files of the new root keep capabilities: ${capable//$'\n'/; }"

# Into place: the stamp goes first and comes back last, so that an interruption anywhere here means a new build.
rm -f -- "$stamp"
if [[ -e $root ]]; then mv -T -- "$root" "$base/$name.old.$$"; fi
mv -T -- "$build/root" "$root"
wanted_stamp >"$stamp.new"
mv -T -- "$stamp.new" "$stamp"
remove_tree "$build"
trap - EXIT
if [[ -e $base/$name.old.$$ ]]; then remove_tree "$base/$name.old.$$"; fi
echo "wine-root.sh: the $suite root took $((SECONDS - started)) s and $(du -sh -- "$root" | cut -f1)" >&2
echo "$root"
