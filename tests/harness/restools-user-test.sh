#!/usr/bin/env bash
# scripts/restools-user.sh, the rules root follows with the user that Windows programs run as (restools):
# which names root takes as plain file names; that what the user writes reaches root as visible text, within a
# bound; that a time limit of 0 is refused; that a file of that user's is read only when it is small and ready
# (a large file, or a pipe in its place, is refused); and that a folder the user made read-only is removed.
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

# What reaches root from the user as text: control characters made visible, carriage returns dropped, cut after
# MAX bytes with a line that says so.
while IFS=: read -r name input max output; do
  expect "visible_text: $name" "$(printf '%b' "$input" | visible_text "$max")" "$(printf '%b' "$output")"
done <<'TEXTS'
plain:a line\n\tand a tab\n:100:a line\n\tand a tab
escapes:\033]0;title\007 \033[31mred\r\n:100:^[]0;title^G ^[[31mred
other bytes:\001\0177\0377\000:100:^A^?M-^?^@
exactly the bound:12345:5:12345
past the bound:123456:5:12345\n[the rest was cut: more than 5 bytes]
TEXTS
expect "a time limit of 0" "$(as_user --seconds 0 true 2>&1; echo $?)" \
  "as_user: --seconds needs a positive whole number, not '0'
2"

# A folder of the user's own, where that user makes the files: in the Wine areas, which outlive a call.
areas=$(restools_areas)
work=$(as_user --bind "$areas" mktemp -d "$areas/restools-user-test.XXXXXX")
trap 'remove_as_user "$areas" "$work"' EXIT
# shellcheck disable=SC2016 # expanded by that user's shell
as_user --bind "$work" bash -c 'cd "$1" && printf "/build/wineprefix\n" >path && head -c 4097 /dev/zero >large &&
  mkfifo pipe && mkdir -p readonly/sub && touch readonly/sub/file && chmod 555 readonly/sub readonly' - "$work"
expect "a small file" "$(read_user_file "$work/path" 4096)" /build/wineprefix
# A pipe would hold the reader for ever: CTest's time limit for this test is well above read_user_file's.
for name in large pipe; do
  expect "a $name in its place" "$(read_user_file "$work/$name" 4096 2>/dev/null || echo refused)" refused
done
# A folder that the user made read-only, with a file in it, goes all the same.
remove_as_user "$work" "$work/readonly"
expect "a read-only folder removed" "$(if [[ -e $work/readonly ]]; then echo there; else echo gone; fi)" gone

((failures == 0)) || exit 1
echo "restools-user.sh: plain names, visible text, time limits, small files and read-only folders as promised"
