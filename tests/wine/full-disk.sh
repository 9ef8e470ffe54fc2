#!/usr/bin/env bash
# A small file system with no room left, for the Windows-side test of a failed write (a CTest fixture, run
# natively as root: only root can mount).
#   full-disk.sh setup <dir> <resapply.exe>   mounts a tmpfs (nosuid, nodev) on <dir>, puts resapply.exe and a
#                                             new-size file there and fills the rest, so that an empty file can
#                                             still be made but not one byte written into it; then hands it to
#                                             the user the Windows-side tests run as (restools). When a step
#                                             fails, nothing of it stays mounted
#   full-disk.sh cleanup <dir>                unmounts it again and removes <dir>
# <dir> is an absolute path in a folder that only root can change, such as /run: nobody else can put anything
# in its place, before or after it is made. Root fills the tmpfs while it is root's alone (mode 0755), and only
# then gives it to that user.
set -euo pipefail

action=${1:?setup or cleanup}
dir=${2:?mount point}
user=restools

fail() {
  echo "full-disk.sh: $*" >&2
  exit 1
}

[[ $dir == /* ]] || fail "$dir is not an absolute path"

# Every folder above <dir> belongs to root and no one else may write there.
folder=$dir
while [[ $folder != / ]]; do
  folder=$(dirname "$folder")
  [[ -d $folder && ! -L $folder ]] || fail "$folder is not a folder"
  read -r owner mode < <(stat -c '%u %a' "$folder")
  ((owner == 0 && (8#$mode & 8#022) == 0)) || fail "$folder may be changed by someone other than root"
done

# Left mounted by a run that was killed, or by the last one.
remove() {
  if mountpoint -q "$dir"; then umount "$dir"; fi
  if [[ -d $dir ]]; then rmdir "$dir"; fi
}

case $action in
setup)
  exe=${3:?resapply.exe to put there}
  remove
  trap 'status=$?; if ((status)); then remove; fi' EXIT
  mkdir -m 0755 "$dir"
  [[ -d $dir && ! -L $dir && $(stat -c %u "$dir") == 0 ]] || fail "$dir is not root's own new folder"
  # tmpfs allocates data in whole pages; inodes and extended attributes are not charged to its size, so
  # creating a file still works when no page is left. Its files are few, and so is what a run may make there.
  mount -t tmpfs -o size=1m,nr_inodes=256,mode=0755,uid=0,gid=0,nosuid,nodev restools-full-disk "$dir"
  cp "$exe" "$dir/resapply.exe"
  printf '800\r\n600\r\n' >"$dir/ScreenArea_New.txt"
  # Big blocks until the first refusal, then single bytes until not even one fits.
  dd if=/dev/zero of="$dir/filler" bs=64k status=none 2>/dev/null || true
  for i in $(seq 16); do
    printf x >"$dir/filler-$i" 2>/dev/null || break
  done
  find "$dir" -name 'filler-*' -empty -delete
  available=$(stat -f -c %a "$dir")
  ((available == 0)) || fail "$available blocks still free on $dir"
  # What the test relies on: an empty file can be made, a byte cannot be written.
  : >"$dir/probe" || fail "cannot create an empty file on $dir"
  if printf x >>"$dir/probe" 2>/dev/null; then
    fail "a byte still fits on $dir"
  fi
  rm -f "$dir/probe"
  # Full now: the user the tests run as may write beside the tool (and finds no room).
  chown "$user:" "$dir"
  ;;
cleanup)
  remove
  ;;
*)
  echo "full-disk.sh: unknown action $action" >&2
  exit 2
  ;;
esac
