#!/usr/bin/env bash
# A small file system with no room left, for the Windows-side test of a failed write (a CTest fixture, run
# natively as root: only root can mount).
#   full-disk.sh setup <dir> <resapply.exe>   mounts a tmpfs on <dir>, puts resapply.exe and a new-size file
#                                             there and fills the rest, so that an empty file can still be
#                                             made but not one byte written into it
#   full-disk.sh cleanup <dir>                unmounts it again
set -euo pipefail

action=${1:?setup or cleanup}
dir=${2:?mount point}

unmount() {
  if mountpoint -q "$dir"; then umount "$dir"; fi
}

case $action in
setup)
  exe=${3:?resapply.exe to put there}
  unmount # left over from a run that was killed
  # A mount point in a shared folder: never one that someone else put there.
  if [[ -L $dir ]] || { [[ -e $dir ]] && [[ $(stat -c %u "$dir") != 0 ]]; }; then
    echo "full-disk.sh: $dir exists and is not root's own folder" >&2
    exit 1
  fi
  mkdir -p "$dir"
  # tmpfs allocates data in whole pages; inodes and extended attributes are not charged to its size, so
  # creating a file still works when no page is left. Writable for the user the tests run as.
  mount -t tmpfs -o size=1m,mode=0777 restools-full-disk "$dir"
  cp "$exe" "$dir/resapply.exe"
  printf '800\r\n600\r\n' >"$dir/ScreenArea_New.txt"
  # Big blocks until the first refusal, then single bytes until not even one fits.
  dd if=/dev/zero of="$dir/filler" bs=64k status=none 2>/dev/null || true
  for i in $(seq 16); do
    printf x >"$dir/filler-$i" 2>/dev/null || break
  done
  find "$dir" -name 'filler-*' -empty -delete
  available=$(stat -f -c %a "$dir")
  if ((available != 0)); then
    echo "full-disk.sh: $available blocks still free on $dir" >&2
    exit 1
  fi
  # What the test relies on: an empty file can be made, a byte cannot be written.
  : >"$dir/probe" || { echo "full-disk.sh: cannot create an empty file on $dir" >&2; exit 1; }
  if printf x >>"$dir/probe" 2>/dev/null; then
    echo "full-disk.sh: a byte still fits on $dir" >&2
    exit 1
  fi
  rm -f "$dir/probe"
  ;;
cleanup)
  unmount
  rmdir "$dir" 2>/dev/null || true
  ;;
*)
  echo "full-disk.sh: unknown action $action" >&2
  exit 2
  ;;
esac
