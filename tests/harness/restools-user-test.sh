#!/usr/bin/env bash
# scripts/restools-user.sh, the rules root follows with the user that Windows programs run as (restools):
# which names root takes as plain file names; that what the user writes reaches root as visible text, within a
# bound; that a time limit of 0 is refused; that a file of that user's is read only when it is small and ready
# (a large file, or a pipe in its place, is refused); that a folder the user made read-only is removed; that
# whether a call's memory is bounded is told truly, that a call's cgroups get their bounds with cgroup v1 and v2
# alike (in a stand-in for the hierarchy), and a cgroup that cannot be made fails the call; and how a
# call runs 32-bit programs on either kind of kernel: the kernel that this machine has, and the other one
# simulated with stand-ins for the commands that ask it.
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

# Whether a call's memory is bounded: told from the whole list of the cgroups' parents, however long it is and
# wherever the memory line lies in it (a reader that stopped at the first match would fail its writer).
memory_told=$(
  restools_cgroup_parents() {
    echo "v1 memory /sys/fs/cgroup/memory"
    seq 100000 | sed 's|^|v1 pids /sys/fs/cgroup/pids/|'
  }
  restools_memory_bounded && echo bounded || echo unbounded
)
expect "memory bounded, with the memory line first of many" "$memory_told" bounded
memory_told=$(
  restools_cgroup_parents() { seq 100000 | sed 's|^|v1 pids /sys/fs/cgroup/pids/|'; }
  restools_memory_bounded && echo bounded || echo unbounded
)
expect "memory bounded, with no memory line" "$memory_told" unbounded

# The cgroups of a call and the bounds written in them, for cgroup v1 and v2 alike, in a stand-in for
# /sys/fs/cgroup: a folder that holds what the kernel's hierarchies hold before a call (v1: the caller's own
# cgroup in each hierarchy that /proc/self/cgroup names; v2: the top's list of the controllers it passes on).
# Each case prints whether the memory is bounded, then every file that the call wrote, with what it holds.
# KIND:WHAT THE MACHINE HAS:EXPECTED, with ; between the expected lines and N for the call's name.
cgroup_case() {
  local kind=$1 has=$2 fake controller
  fake=$(mktemp -d "$work_root/cgroups.XXXXXX")
  if [[ $kind == v2 ]]; then
    echo "cpuset cpu io memory hugetlb pids rdma misc" >"$fake/cgroup.controllers"
    echo "$has" >"$fake/cgroup.subtree_control"
  else
    for controller in $has; do
      mkdir -p "$fake/$controller/user.slice/session-1.scope"
      : >"$fake/$controller/user.slice/session-1.scope/cgroup.procs"
      echo "1:$controller:/user.slice/session-1.scope"
    done >"$fake/self"
    echo "0::/user.slice/session-1.scope" >>"$fake/self"
  fi
  (
    restools_cgroup_top=$fake restools_cgroup_self=$fake/self
    if restools_memory_bounded; then echo bounded; else echo unbounded; fi
    restools_cgroups N >/dev/null
    cd "$fake" && find . -path '*restools*' -type f -printf '%P ' -exec cat {} \; | sort
  )
  rm -rf "$fake"
}
work_root=$(mktemp -d)
while IFS=: read -r kind has expected; do
  expect "cgroups, $kind with $has" "$(cgroup_case "$kind" "$has")" "$(tr ';' '\n' <<<"$expected")"
done <<'CGROUPS'
v1:memory pids cpu:bounded;cpu/user.slice/session-1.scope/restools.N/cpu.shares 512;memory/user.slice/session-1.scope/restools.N/memory.limit_in_bytes 4294967296;pids/user.slice/session-1.scope/restools.N/pids.max 2112
v1:pids cpu:unbounded;cpu/user.slice/session-1.scope/restools.N/cpu.shares 512;pids/user.slice/session-1.scope/restools.N/pids.max 2112
v2:cpuset cpu io memory pids:bounded;restools/cgroup.subtree_control +memory +pids +cpu;restools/restools.N/cpu.weight 50;restools/restools.N/memory.max 4294967296;restools/restools.N/pids.max 2112
v2:memory:bounded;restools/cgroup.subtree_control +memory;restools/restools.N/memory.max 4294967296
v2:cpu io pids:unbounded
CGROUPS
rm -rf "$work_root"

# A cgroup that cannot be made (one of that name is there already, of a call whose shell still lives) fails the
# call, saying so, instead of running it without that bound.
parents=$(restools_cgroup_parents)
if [[ -n $parents ]]; then
  read -r kind _ parent <<<"$parents"
  [[ $kind == v1 ]] || parent=$parent/restools
  mkdir -p "$parent/restools.$$"
  expect "a cgroup that is there already" \
    "$(restools_cgroups $$ 2>&1 >/dev/null | tail -n 1; echo "${PIPESTATUS[0]}")" \
    "the cgroup $parent/restools.$$ could not be made: the call would run without its bounds
1"
  while read -r _ _ folder; do
    [[ $kind == v1 ]] || folder=$folder/restools
    rmdir "$folder/restools.$$" 2>/dev/null || true
  done <<<"$parents"
else
  echo "restools-user-test.sh: this machine gives no cgroup to bound a call: a clash of cgroups was not tried"
fi

# 32-bit programs: registered QEMU where restools_cpu says qemu, nothing registered where it says native. Each
# kind also simulated: with a stand-in unshare that fails as a kernel before 6.7 fails to mount a binfmt_misc in
# a user namespace, and a stand-in bwrap for the probe of the kernel's own 32-bit loader.
binfmt_seen() {
  # shellcheck disable=SC2016 # expanded by that user's shell
  as_user bash -c 'if [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then echo registered; else echo none; fi'
}
cpu=$(restools_cpu)
expect "this kernel: the emulator in a call" "$(binfmt_seen)" \
  "$(if [[ $cpu == qemu ]]; then echo registered; else echo none; fi)"
expect "a kernel that lets a sandbox mount a binfmt_misc" "$(unshare() { return 0; }; restools_cpu)" qemu
expect "a kernel before 6.7 that runs 32-bit programs" "$(
  unshare() { return 1; }
  bwrap() { [[ ${*: -2} == "/lib/ld-linux.so.2 --version" ]]; }
  restools_cpu
)" native
expect "a kernel before 6.7 that cannot run them" "$(
  unshare() { return 1; }
  bwrap() { return 1; }
  restools_cpu 2>&1 || echo "failed"
)" "this kernel ($(uname -r)) cannot run 32-bit x86 programs itself, and lets no sandbox register an emulator \
for them (Linux 6.7 and later do)
failed"
# Where it says native, a call registers nothing, takes the filter that lets the 32-bit ABI through (missing,
# it is named), and set-up and wine-run.sh say what that costs.
# shellcheck disable=SC2317 # called by as_user
expect "native: the emulator in a call" "$(restools_cpu() { echo native; }; binfmt_seen)" none
expect "native: the filter it takes" "$(
  restools_cpu() { echo native; }
  restools_syscall_filter_i386=/nonexistent/i386.bpf
  as_user true 2>&1 || true
)" "as_user: /nonexistent/i386.bpf is missing: run scripts/setup.sh"
expect "native: what it costs" "$(restools_cpu() { echo native; }; restools_native_warning 2>&1 | grep -c vsock)" 1
expect "qemu: no warning" "$(restools_cpu() { echo qemu; }; restools_native_warning 2>&1)" ""

((failures == 0)) || exit 1
echo "restools-user.sh: plain names, visible text, time limits, small files, read-only folders, cgroups and the" \
  "kinds of kernel as promised"
