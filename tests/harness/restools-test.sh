#!/usr/bin/env bash
# scripts/harness/restools.sh, the rules root follows with the user that Windows programs run as (restools): which
# names root takes as plain file names; that a time limit of 0 is refused; that a file of that user's is read only
# when it is small and ready (a large file, or a pipe in its place, is refused); that what root takes from that
# user as a file stays within its bound; that a folder the user made read-only is removed; that whether a call's
# memory is bounded in all (swap included) is told truly, that a call's cgroups get their bounds with cgroup v1 and
# v2 alike (in a stand-in for the hierarchy), and a cgroup that cannot be made, or a bound that cannot be written,
# fails the call; that where a call has no cgroup, it ends at its time limit even when its program clears the
# parent-death signal of the sandbox's pid 1; and how a call runs 32-bit
# programs on either kind of kernel: the kernel that this machine has, and the other one simulated with stand-ins
# for the commands that ask it.
#   restools-test.sh RESTOOLS_SH      (as root, on a machine that scripts/setup.sh has set up)
set -euo pipefail
((EUID == 0)) || { echo "needs root, to run commands as restools"; exit 77; }
# shellcheck source=scripts/harness/restools.sh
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

expect "a time limit of 0" "$(as_user --seconds 0 true 2>&1; echo $?)" \
  "as_user: --seconds needs a positive whole number, not '0'
2"

# A folder of the user's own, where that user makes the files, that outlives a call: root makes it in its own
# folder, and at the end that user removes the files by name and root the folder.
work=$(mktemp -d /var/lib/restools/restools-test.XXXXXX)
chown -- "$(id -u "${restools_policy[user]}"):$(id -g "${restools_policy[user]}")" "$work"
trap 'remove_as_user "$work" "$work"/{path,large,pipe,readonly}; rmdir -- "$work"' EXIT
as_user --bind "$work" --hand "$(dirname "$0")/user-files.sh" bash /run/restools/user-files.sh "$work"
expect "a small file" "$(read_user_file "$work/path" 4096)" /build/wineprefix
# A pipe would hold the reader for ever: CTest's time limit for this test is well above read_user_file's.
for name in large pipe; do
  expect "a $name in its place" "$(read_user_file "$work/$name" 4096 2>/dev/null || echo refused)" refused
done
# What root takes from that user as a file: kept within its bound; past it refused and removed, and a writer that
# never stops learns that nothing more is read (and may say so). The bound, the command, what comes of it (; between
# lines).
while IFS=: read -r max command expected; do
  saved=$(mktemp -u)
  read -ra words <<<"$command"
  got=$(if as_user "${words[@]}" 2>/dev/null | save_bounded "$max" "$saved" 2>&1; then
    echo "kept $(wc -c <"$saved") bytes"
  elif [[ -e $saved ]]; then echo "left behind"; else echo refused; fi)
  expected=${expected//FILE/$saved}
  expect "save_bounded $max, $command" "$got" "${expected//;/$'\n'}"
  rm -f "$saved"
done <<'SAVED'
10:head -c 10 /dev/zero:kept 10 bytes
10:head -c 11 /dev/zero:FILE would hold more than 10 bytes;refused
4096:yes x:FILE would hold more than 4096 bytes;refused
SAVED
# A folder that the user made read-only, with a file in it, goes all the same.
remove_as_user "$work" "$work/readonly"
expect "a read-only folder removed" "$(if [[ -e $work/readonly ]]; then echo there; else echo gone; fi)" gone

# Whether a call's memory is bounded in all: told from the whole list of the cgroups' parents, however long it is
# and wherever the memory line lies in it (a reader that stopped at the first match would fail its writer), and
# whether the memory cgroup there counts swap (a stand-in for the caller's own: v1 gives it memory.memsw.*), with
# what bounds it otherwise. WHAT:THE MEMORY LINE'S FOLDER, IF ANY:EXPECTED, with | between the expected lines.
counted=$(mktemp -d) uncounted=$(mktemp -d)
: >"$counted/memory.memsw.limit_in_bytes"
while IFS=: read -r what memory_folder expected; do
  memory_told=$(
    restools_cgroup_parents() {
      if [[ -n $memory_folder ]]; then echo "v1 memory $memory_folder"; fi
      seq 100000 | sed 's|^|v1 pids /sys/fs/cgroup/pids/|'
    }
    restools_memory_bounded 2>&1 && echo bounded || echo unbounded
  )
  expect "memory bounded, $what" "$memory_told" "$(tr '|' '\n' <<<"$expected")"
done <<TOLD
with the memory line first of many:$counted:bounded
with no memory line::no memory cgroup can be made here: a call's memory is bounded only per process|unbounded
where swap is not counted:$uncounted:this kernel counts no swap in a cgroup (swap accounting is off): a call's \
memory is bounded in RAM alone; the machine's need swaps it out, the call's own does not|unbounded
TOLD
rm -r "$counted" "$uncounted"

# The cgroups of a call and the bounds written in them, for cgroup v1 and v2 alike, in a stand-in for
# /sys/fs/cgroup: a folder that holds what the kernel's hierarchies hold before a call (v1: the caller's own
# cgroup in each hierarchy that /proc/self/cgroup names; v2: the top's list of the controllers it passes on).
# Each case prints whether the memory is bounded in all, then, when the call is refused, the last line of what it
# says (the stand-in's folder as TOP), then every file that the call wrote, with what it holds.
# KIND:WHAT THE MACHINE HAS:A FILE THAT REFUSES WRITES:EXPECTED, with ; between the expected lines and N for the
# call's name. What the machine has: the controllers (v1: the hierarchies; v2: those that the top passes on), and
# swap where the kernel counts swap in a cgroup's memory. A file that refuses writes is a folder in its place.
cgroup_case() {
  local kind=$1 has=" $2 " refusing=$3 fake controllers controller said
  read -ra controllers <<<"${has/ swap / }"
  fake=$(mktemp -d "$work_root/cgroups.XXXXXX")
  if [[ $kind == v2 ]]; then
    echo "cpuset cpu io memory hugetlb pids rdma misc" >"$fake/cgroup.controllers"
    echo "${controllers[*]}" >"$fake/cgroup.subtree_control"
    # v2 gives memory.swap.* to each child of the top that has memory.
    if [[ $has == *" swap "* ]]; then mkdir "$fake/init.scope" && : >"$fake/init.scope/memory.swap.max"; fi
  else
    for controller in "${controllers[@]}"; do
      mkdir -p "$fake/$controller/user.slice/session-1.scope"
      : >"$fake/$controller/user.slice/session-1.scope/cgroup.procs"
      echo "1:$controller:/user.slice/session-1.scope"
    done >"$fake/self"
    echo "0::/user.slice/session-1.scope" >>"$fake/self"
    if [[ $has == *" swap "* ]]; then : >"$fake/memory/user.slice/session-1.scope/memory.memsw.limit_in_bytes"; fi
  fi
  if [[ -n $refusing ]]; then mkdir -p "$fake/$refusing"; fi
  (
    restools_cgroup_top=$fake restools_cgroup_self=$fake/self
    if restools_memory_bounded 2>/dev/null; then echo bounded; else echo unbounded; fi
    if ! said=$(restools_cgroups N 2>&1 >/dev/null); then
      said=${said##*$'\n'}
      echo "refused: ${said//"$fake"/TOP}"
    fi
    cd "$fake" && find . -path '*restools*' -type f -printf '%P ' -exec cat {} \; | sort
  )
  rm -rf "$fake"
}
work_root=$(mktemp -d)
while IFS=: read -r kind has refusing expected; do
  expect "cgroups, $kind with $has${refusing:+, $refusing refusing writes}" \
    "$(cgroup_case "$kind" "$has" "$refusing")" "$(tr ';' '\n' <<<"$expected")"
done <<'CGROUPS'
v1:memory swap pids cpu::bounded;cpu/user.slice/session-1.scope/restools.N/cpu.shares 512;memory/user.slice/session-1.scope/restools.N/memory.limit_in_bytes 4294967296;memory/user.slice/session-1.scope/restools.N/memory.memsw.limit_in_bytes 4294967296;pids/user.slice/session-1.scope/restools.N/pids.max 2112
v1:memory pids cpu::unbounded;cpu/user.slice/session-1.scope/restools.N/cpu.shares 512;memory/user.slice/session-1.scope/restools.N/memory.limit_in_bytes 4294967296;memory/user.slice/session-1.scope/restools.N/memory.swappiness 0;pids/user.slice/session-1.scope/restools.N/pids.max 2112
v1:pids cpu::unbounded;cpu/user.slice/session-1.scope/restools.N/cpu.shares 512;pids/user.slice/session-1.scope/restools.N/pids.max 2112
v2:cpuset cpu io memory pids swap::bounded;restools/cgroup.subtree_control +memory +pids +cpu;restools/restools.N/cpu.weight 50;restools/restools.N/memory.max 4294967296;restools/restools.N/memory.swap.max 0;restools/restools.N/pids.max 2112
v2:memory swap::bounded;restools/cgroup.subtree_control +memory;restools/restools.N/memory.max 4294967296;restools/restools.N/memory.swap.max 0
v2:memory::unbounded;restools/cgroup.subtree_control +memory;restools/restools.N/memory.max 4294967296
v2:cpu io pids::unbounded
v2:memory pids swap:restools/cgroup.subtree_control:bounded;refused: the cgroup TOP/restools does not pass on +memory +pids: the call would run without those bounds
CGROUPS
rm -rf "$work_root"

# Where the machine gives a call no cgroup: a program that clears the parent-death signal of the sandbox's pid 1
# through ptrace (outlive.py) and sleeps past the call's time limit, holding root's pipes or letting go of them, is
# ended at the limit all the same: the launcher, a child subreaper, kills pid 1 once bubblewrap has left it an
# orphan, and with it the PID namespace. Both at once, each within a bound of its own. (wine-run-test.sh tries the
# same where the call has its cgroups.)
outlived=$(mktemp -d)
declare -A outliving
for how in keep alone; do
  (
    restools_cgroups() { :; }
    as_user --seconds 5 --hand "$(dirname "$0")/outlive.py" python3 /run/restools/outlive.py "outlive-$$-$how" "$how"
  ) >"$outlived/$how" 2>&1 &
  outliving[$how]=$!
done
for how in keep alone; do
  for _ in $(seq 300); do
    kill -0 "${outliving[$how]}" 2>/dev/null || break
    sleep 0.1
  done
  outlive_status=0
  if kill -0 "${outliving[$how]}" 2>/dev/null; then
    pkill -KILL -P "${outliving[$how]}" || true
    wait "${outliving[$how]}" || true
    outlive_status="still running after 30 s"
  else
    wait "${outliving[$how]}" || outlive_status=$?
  fi
  expect "no cgroup, $how: past the time limit" "$outlive_status" 137
  expect "no cgroup, $how: pid 1's parent-death signal" \
    "$(sed -n "s/^outlive-$$-$how: pid 1's parent-death signal //p" "$outlived/$how")" "$(outlive_expected)"
  expect "no cgroup, $how: what is left of the call" "$(pgrep -a -f -- "outlive-$$-$how" || true)" ""
done
# What a launcher that failed to end its call left running, if any: ours to end.
for pid in $(pgrep -f -- "outlive-$$-" || true); do kill -KILL "$pid" 2>/dev/null || true; done
rm -r "$outlived"

# The cgroups of a call are named after its launcher, which lives as long as the call does: another call removes
# the cgroups of a launcher that is gone, so a name that died sooner would lose a call its bounds.
named=$(mktemp)
(
  restools_cgroups() { echo "$1" >"$named"; }
  as_user sleep 20
) &
call=$!
alive=''
for _ in $(seq 100); do
  name=$(cat "$named") pid=''
  if [[ $name == "$(stat -L -c %i /proc/self/ns/pid)".* ]]; then pid=${name#*.}; fi
  if [[ -n $pid ]] && tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q 'sandbox\.py'; then
    alive=yes
    break
  fi
  sleep 0.1
done
pkill -KILL -P "$call" 2>/dev/null || true
kill -- "$call" 2>/dev/null || true
wait "$call" 2>/dev/null || true
rm -f "$named"
expect "the name of a call's cgroups: its launcher's PID namespace and number" "${alive:-a process that is gone}" yes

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
  echo "restools-test.sh: this machine gives no cgroup to bound a call: a clash of cgroups was not tried"
fi

# 32-bit programs: registered QEMU where restools_32bit says qemu, nothing registered where it says native. Each
# kind also simulated: with a stand-in unshare that fails as a kernel before 6.7 fails to mount a binfmt_misc in
# a user namespace, and a stand-in bwrap for the probe of the kernel's own 32-bit loader.
binfmt_seen() {
  if as_user test -e /proc/sys/fs/binfmt_misc/qemu-i386; then echo registered; else echo none; fi
}
runs_32bit=$(restools_32bit)
expect "this kernel: the emulator in a call" "$(binfmt_seen)" \
  "$(if [[ $runs_32bit == qemu ]]; then echo registered; else echo none; fi)"
expect "a kernel that lets a sandbox mount a binfmt_misc" "$(unshare() { return 0; }; restools_32bit)" qemu
expect "a kernel before 6.7 that runs 32-bit programs" "$(
  unshare() { return 1; }
  bwrap() { [[ ${*: -2} == "/lib/ld-linux.so.2 --version" ]]; }
  restools_32bit
)" native
expect "a kernel before 6.7 that cannot run them" "$(
  unshare() { return 1; }
  bwrap() { return 1; }
  restools_32bit 2>&1 || echo "failed"
)" "this kernel ($(uname -r)) cannot run 32-bit x86 programs itself, and lets no sandbox register an emulator \
for them (Linux 6.7 and later do)
failed"
# Where it says native, a call registers nothing (sandbox_test.py: it takes the filter that lets the 32-bit ABI
# through), and set-up and wine-run.sh say what that costs.
# shellcheck disable=SC2317 # called by as_user
expect "native: the emulator in a call" "$(restools_32bit() { echo native; }; binfmt_seen)" none
expect "native: what it costs" "$(restools_32bit() { echo native; }; restools_native_warning 2>&1 | grep -c vsock)" 1
expect "qemu: no warning" "$(restools_32bit() { echo qemu; }; restools_native_warning 2>&1)" ""

((failures == 0)) || exit 1
echo "restools.sh: plain names, time limits, small files, read-only folders, cgroups and the" \
  "kinds of kernel as promised"
