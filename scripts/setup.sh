#!/usr/bin/env bash
# Installs everything the builds, the tests and the demonstration need on Debian 12 or 13, as root. Safe to run
# again: each step checks first. Wine is not among it: Windows programs run under Wine 10 in a Debian 13 root of
# their own (scripts/wine-root.sh), made at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/restools-user.sh
source "$here/restools-user.sh"

# libc6:i386 brings the 32-bit loader that tells whether this kernel runs 32-bit programs (below).
packages=(
  cmake ninja-build g++ libgtest-dev googletest clang libclang-rt-dev clang-format clang-tidy python3 python3-pefile
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  util-linux bubblewrap mmdebstrap libc6:i386 hyperfine time zip shellcheck procps
)

# The backports source takes the mirror that this machine's apt sources already use for the release's main
# component, with that source's options (signed-by), in its format (scripts/apt_backports.py). It is tried
# alone first, with an apt state of its own, and goes into sources.list.d only once it works there; on any
# failure after that it leaves again, so apt on this machine is never left broken by it.
ours=(/etc/apt/sources.list.d/restools-backports.list /etc/apt/sources.list.d/restools-backports.sources)
scratch='' backports=''
on_exit() {
  local status=$?
  if [[ -n $scratch ]]; then rm -rf "$scratch"; fi
  if ((status != 0)) && [[ -n $backports ]]; then
    rm -f "$backports"
    echo "setup.sh: $backports removed again" >&2
  fi
}
trap on_exit EXIT

install_qemu_from_backports() {
  local codename candidate
  # shellcheck source=/dev/null
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  scratch=$(mktemp -d)
  # apt downloads as its own user, _apt, into the folder partial/.
  chmod 755 "$scratch"
  mkdir "$scratch/parts" "$scratch/lists" "$scratch/lists/partial"
  if id -u _apt >/dev/null 2>&1; then chown _apt "$scratch/lists/partial"; fi
  candidate=$(python3 "$here/apt_backports.py" "$scratch/parts")
  if ! apt-get update -q --error-on=any -o Dir::Etc::sourcelist="$scratch/none" \
    -o Dir::Etc::sourceparts="$scratch/parts" -o Dir::State::Lists="$scratch/lists" -o Dir::Cache::pkgcache= \
    -o Dir::Cache::srcpkgcache= -o APT::Get::List-Cleanup=0 >"$scratch/update.log" 2>&1; then
    cat "$scratch/update.log" "$candidate" >&2
    echo "setup.sh: the backports source above does not work on this machine; nothing was added" >&2
    exit 1
  fi
  backports=/etc/apt/sources.list.d/$(basename "$candidate")
  rm -f "${ours[@]}"
  install -m 644 "$candidate" "$backports"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -t "$codename-backports" qemu-user-static
  # It works: it stays.
  backports=''
}

# A backports source that an earlier set-up wrote and that is not the one this machine's sources give now (set-up
# once wrote it without the source's signed-by, or from a cdrom: line) goes before apt is used at all.
for old in "${ours[@]}"; do
  [[ -f $old ]] || continue
  scratch=$(mktemp -d)
  if ! wanted=$(python3 "$here/apt_backports.py" "$scratch" 2>/dev/null) ||
    [[ $(basename "$wanted") != "$(basename "$old")" ]] || ! cmp -s "$wanted" "$old"; then
    rm -f "$old"
    echo "setup.sh: removed $old, which this machine's apt sources no longer give" >&2
  fi
  rm -rf "$scratch"
  scratch=''
done

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_updated=no
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
elif [[ ${apt_updated:-} == no ]]; then
  apt-get update -q
fi

# Wine runs Windows programs of 32 bits through its 32-bit Linux loader. Some kernels cannot run 32-bit Linux
# programs at all (a 32-bit program fails with "Exec format error"); there they run under QEMU's user-mode
# emulator, registered for 32-bit x86 programs, in the Wine root too (flag F: the emulator is opened once, here).
# QEMU before 8 is far too slow for Wine: Debian 13 has QEMU 10, Debian 12 has it in backports.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  if ! qemu-i386-static --version 2>/dev/null | grep -qE 'version ([89]|[1-9][0-9])\.'; then
    if apt-cache policy qemu-user-static | grep -qE 'Candidate: (1:)?([89]|[1-9][0-9])\.'; then
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qemu-user-static
    else
      install_qemu_from_backports
    fi
  fi
  mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]] && echo -1 >/proc/sys/fs/binfmt_misc/qemu-i386
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    >/proc/sys/fs/binfmt_misc/register
  /lib/ld-linux.so.2 --version >/dev/null
fi

# Wine running as root ignores the read-only bit, so Windows programs run as this ordinary user instead, in
# areas of its own (scripts/wine-run.sh): a tmpfs of that user's, limited in size and inodes, so that runs
# cannot fill the machine's disk, mounted on a folder that only root can change. It holds the Wine prefixes
# (some 600 MB each) between runs, until the machine restarts.
id -u "$restools_user" >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin "$restools_user"
mkdir -p "$restools_areas_mount"
if ! mountpoint -q "$restools_areas_mount"; then
  mount -t tmpfs -o "size=4g,nr_inodes=400k,mode=0700,uid=$(id -u "$restools_user"),gid=$(id -g "$restools_user")" \
    -o nosuid,nodev restools-wine-run "$restools_areas_mount"
fi

# The Debian 13 root in which Windows programs run under Wine 10 (scripts/wine-root.sh): made once, kept, and made
# again when its package list or that script changes.
bash "$here/wine-root.sh" >/dev/null
