#!/usr/bin/env bash
# Installs what this machine needs, on Debian 12 or 13, as root: only what makes and enters the project's two
# Debian 13 roots (scripts/wine-root.sh), which it makes at the end: the toolchain's, in which everything is
# built, checked and tested (scripts/in-toolchain.sh), and Wine's, in which Windows programs run
# (scripts/wine-run.sh). Safe to run again: each step checks first, and a root is made again only when it changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/restools-user.sh
source "$here/restools-user.sh"

# mmdebstrap makes the roots, python3 finds the mirror for them (scripts/apt_source.py), bubblewrap enters them,
# util-linux and procps serve the sandbox of the Windows programs (setpriv, prlimit) and CI's look for leftovers,
# keyutils gives each of those sandboxes a session keyring of its own, libcap's getcap checks that no file of a
# root keeps a capability.
packages=(mmdebstrap bubblewrap util-linux mount procps python3 keyutils libcap2-bin)

# A backports source that an earlier set-up wrote for QEMU, which the machine no longer needs: each Windows
# program now runs natively or under the Wine root's own QEMU, registered in its sandbox alone.
for old in /etc/apt/sources.list.d/restools-backports.list /etc/apt/sources.list.d/restools-backports.sources; do
  if [[ -f $old ]]; then
    rm -f "$old"
    echo "setup.sh: removed $old, which set-up no longer needs" >&2
  fi
done

missing=()
for p in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == 'install ok installed' ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine running as root ignores the read-only bit, so Windows programs run as this ordinary user instead, in
# areas of its own (scripts/wine-run.sh): a tmpfs of that user's, limited in size and inodes, so that runs
# cannot fill the machine's disk, mounted on a folder that only root can change. It holds the prefix that every
# run shows (some 640 MB) and the run folders of runs under way, until the machine restarts. Twice what one
# run may hold in memory (restools-user.sh), so that no run can fill it for the others; a set-up of before,
# with a smaller one, has it grown.
id -u "$restools_user" >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin "$restools_user"
mkdir -p "$restools_areas_mount"
areas_bounds="size=$((2 * restools_memory)),nr_inodes=400k"
if mountpoint -q "$restools_areas_mount"; then
  mount -o "remount,$areas_bounds" "$restools_areas_mount"
else
  mount -t tmpfs -o "$areas_bounds,mode=0700,uid=$(id -u "$restools_user"),gid=$(id -g "$restools_user")" \
    -o nosuid,nodev restools-wine-run "$restools_areas_mount"
fi

# The Debian 13 roots of the toolchain and of Wine 10 (scripts/wine-root.sh): made once, kept, and made again when
# a package list or that script changes.
bash "$here/wine-root.sh" --toolchain >/dev/null
bash "$here/wine-root.sh" >/dev/null

# The system call filters of the sandboxes of that user's, written with libseccomp of the toolchain's root, so that
# they come out the same whatever Debian the machine runs: one that refuses the 32-bit x86 ABI, which every
# sandbox has where it can run 32-bit programs under QEMU, and one for kernels that must run them natively.
bash "$here/in-toolchain.sh" python3 "$here/syscall_filter.py" "$restools_syscall_filter"
bash "$here/in-toolchain.sh" python3 "$here/syscall_filter.py" --i386 "$restools_syscall_filter_i386"
# The mount point of the run folders (scripts/wine-run.sh): each run mounts a tmpfs of its own there, in a mount
# namespace of its own.
install -d -m 755 "$restools_run_mount"

# Whether Windows programs can run here at all: a 32-bit program of the Wine root, in a sandbox as every run has.
# On a kernel that can neither run it nor let the sandbox register QEMU for it, this fails saying so; where the
# sandbox must run it natively, it says what that costs.
as_user /lib/ld-linux.so.2 --version >/dev/null
restools_native_warning
