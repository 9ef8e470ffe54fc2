#!/usr/bin/env bash
# tests/wine/full-disk.sh, the full disk of the Windows-side tests: it takes only an absolute folder, mounts
# its tmpfs nosuid and nodev, and leaves nothing mounted and no folder behind when a step of its set-up fails.
#   full-disk-test.sh FULL_DISK_SH      (as root: only root can mount)
set -euo pipefail
((EUID == 0)) || { echo "needs root, to mount"; exit 77; }
full_disk=$(realpath "$1")
dir=/run/restools-full-disk-test-$$
work=$(mktemp -d)
trap 'bash "$full_disk" cleanup "$dir" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# shellcheck source=tests/harness/expect.sh
source "$(dirname "$0")/expect.sh"
state() {
  if mountpoint -q "$dir"; then echo mounted; elif [[ -e $dir ]]; then echo "a folder"; else echo gone; fi
}

expect "a relative folder" "$(cd "$work" && timeout 10 bash "$full_disk" cleanup restools-full-disk 2>&1; echo $?)" \
  "full-disk.sh: restools-full-disk is not an absolute path
1"

: >"$work/resapply.exe"
bash "$full_disk" setup "$dir" "$work/resapply.exe"
expect "mount options" "$(findmnt -n -o OPTIONS --mountpoint "$dir" | tr ',' '\n' | grep -xE 'nosuid|nodev' | sort |
  tr '\n' ' ')" "nodev nosuid "
bash "$full_disk" cleanup "$dir"
expect "after cleanup" "$(state)" gone

# Set-up fails when the program to put there is missing: after the mount.
status=0
bash "$full_disk" setup "$dir" "$work/missing.exe" 2>/dev/null || status=$?
expect "a failed set-up" "$status $(state)" "1 gone"

((failures == 0)) || exit 1
echo "full-disk.sh: absolute folders only, nosuid and nodev, nothing left after a failure"
