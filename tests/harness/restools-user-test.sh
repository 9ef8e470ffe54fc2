#!/usr/bin/env bash
# scripts/restools-user.sh, the rules root follows with the user that Windows programs run as (restools):
# which names root takes as plain file names, and that a file of that user's is read only when it is small and
# ready: a large file, or a pipe in its place, is refused.
#   restools-user-test.sh RESTOOLS_USER_SH      (as root, on a machine that scripts/setup.sh has set up)
set -euo pipefail
((EUID == 0)) || { echo "needs root, to run commands as restools"; exit 77; }
# shellcheck source=scripts/restools-user.sh
source "$1"

# shellcheck source=tests/harness/expect.sh
source "$(dirname "$0")/expect.sh"

# NAME, then whether it is plain.
while IFS=: read -r name plain; do
  expect "is_plain_name '$name'" "$(is_plain_name "$name" && echo yes || echo no)" "$plain"
done <<'NAMES'
missing-new-file-dialog.bmp:yes
...:yes
.hidden:yes
-n:yes
a b:yes
:no
.:no
..:no
../x:no
a/b:no
/etc/passwd:no
x/:no
NAMES

# The user's own folder, where that user makes the files.
work=$(as_user mktemp -d)
trap 'as_user rm -rf -- "$work"' EXIT
# shellcheck disable=SC2016 # expanded by that user's shell
as_user bash -c 'cd "$1" && printf "/build/wineprefix\n" >path && head -c 4097 /dev/zero >large && mkfifo pipe' \
  - "$work"
expect "a small file" "$(read_user_file "$work/path" 4096)" /build/wineprefix
# A pipe would hold the reader for ever: CTest's time limit for this test is well above read_user_file's.
for name in large pipe; do
  expect "a $name in its place" "$(read_user_file "$work/$name" 4096 2>/dev/null || echo refused)" refused
done

((failures == 0)) || exit 1
echo "restools-user.sh: plain names and small files of restools as promised"
