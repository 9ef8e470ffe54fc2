# shellcheck shell=bash
# How root deals with the user that Windows programs run as (restools), treating whatever that user can write or
# start as hostile: every command of that user's runs through as_user, in the sandbox that sandbox.py builds, and
# what that user hands back is read within bounds. Sourced by the scripts that run as root. docs/harness.md
# lists the promises of the sandbox and the flag that keeps each. Each function says above itself what it does
# and how it is called.

# As given, not made absolute: CI runs the scripts from a tree that a private /tmp covers, which only the current
# folder still reaches.
restools_harness=$(dirname -- "${BASH_SOURCE[0]}")
# The figures of the sandbox (./policy): the user, root's folders of it, the bounds.
declare -gA restools_policy
while read -r name value _; do
  if [[ -n $name && $name != '#'* ]]; then restools_policy[$name]=$value; fi
done <"$restools_harness/policy"
# The cgroup hierarchies, and the file that names the caller's own cgroup in each (v1); the test of this file
# gives stand-ins for both.
restools_cgroup_top=/sys/fs/cgroup restools_cgroup_self=/proc/self/cgroup

# as_user [--input] [--text] [--seconds N] [--bind DIR]... [--prefix DIR | --make-prefix DIR] [--hand FILE]...
#   COMMAND [ARGUMENTS...]
# Runs COMMAND as that user in a sandbox of its own (sandbox.py says what each option gives it), in cgroups of
# the call's own (restools_cgroups), and ends everything it starts; it dies with its caller. Its exit code is
# COMMAND's.
as_user() {
  if ((EUID != 0)); then
    echo "as_user: run it as root: it changes the user" >&2
    return 1
  fi
  local runs_32bit=${restools_known_32bit:-} root=${restools_known_root:-}
  [[ -n $runs_32bit ]] || runs_32bit=$(restools_32bit) || return 1
  [[ -n $root ]] || root=$(restools_root) || return 1
  (
    # The launcher is this shell, so the cgroups are named after it (taken here: inside $(...) it would name the
    # short-lived shell of the substitution, and another call would take the cgroups for a dead launcher's), and
    # after its PID namespace: its number means nothing in another (a container's, CI's), which shares the
    # hierarchy.
    local groups group launcher=(--root "$root" --runs-32bit "$runs_32bit") name
    name=$(stat -L -c %i /proc/self/ns/pid).$BASHPID
    mapfile -t groups < <(restools_cgroups "$name")
    wait $! || exit 1
    for group in "${groups[@]}"; do launcher+=(--cgroup "$group"); done
    exec setpriv --pdeathsig KILL -- /usr/bin/python3 -I -S "$restools_harness/sandbox.py" "${launcher[@]}" "$@"
  )
}

# read_user_file FILE MAX
# Prints a small file that restools controls (read as that user, in a sandbox that sees the file's folder):
# fails when it holds more than MAX bytes or cannot be read within policy's read_seconds (a pipe put in its
# place), so it can neither block nor flood the caller.
read_user_file() {
  # Bytes, not characters; a NUL, which bash would drop, counts as one.
  local file=$1 max=$2 text LC_ALL=C
  text=$(as_user --seconds "${restools_policy[read_seconds]}" --bind "$(dirname -- "$file")" \
    head -c "$((max + 1))" -- "$file" | tr '\0' '?') || return 1
  if ((${#text} > max)); then
    echo "$file holds more than $max bytes" >&2
    return 1
  fi
  printf '%s\n' "$text"
}

# save_bounded MAX FILE
# Writes standard input, which that user's command gives, into FILE, which it makes: fails, saying so and
# leaving no FILE, when that is more than MAX bytes. Stops reading there, so the writer learns it.
save_bounded() {
  local max=$1 file=$2
  head -c "$((max + 1))" >"$file"
  if (($(stat -c %s -- "$file") > max)); then
    rm -f -- "$file"
    echo "$file would hold more than $max bytes" >&2
    return 1
  fi
}

# Prints, for each controller that bounds a call, "v1 CONTROLLER FOLDER" (the caller's own cgroup in that
# hierarchy) or "v2 - FOLDER" (the top of the unified hierarchy, when it gives its children the memory controller).
restools_cgroup_parents() {
  local top=$restools_cgroup_top controllers path controller
  if [[ -f $top/cgroup.controllers ]]; then
    if grep -qw memory "$top/cgroup.subtree_control"; then echo "v2 - $top"; fi
    return 0
  fi
  while IFS=: read -r _ controllers path; do
    for controller in memory pids cpu; do
      if [[ ,$controllers, == *,$controller,* && -f $top/$controller$path/cgroup.procs ]]; then
        echo "v1 $controller $top/$controller${path%/}"
      fi
    done
  done <"$restools_cgroup_self"
}

# restools_memory_bounded
# Succeeds when restools_cgroups bounds a call's memory here in all, swap included; otherwise says on standard
# error what bounds it.
restools_memory_bounded() {
  local parents kind='' folder='' line=$'\n'
  parents=$(restools_cgroup_parents)
  # The line of the memory controller: v1's memory hierarchy, or v2's.
  if [[ $line$parents =~ $line(v[12])\ (memory|-)\ ([^$line]*) ]]; then
    kind=${BASH_REMATCH[1]} folder=${BASH_REMATCH[3]}
  fi
  if [[ -z $kind ]]; then
    echo "no memory cgroup can be made here: a call's memory is bounded only per process" >&2
    return 1
  elif ! restools_swap_counted "$kind" "$folder"; then
    local swapped="what is swapped out of it is not counted"
    [[ $kind == v2 ]] || swapped="the machine's need swaps it out, the call's own does not"
    echo "this kernel counts no swap in a cgroup (swap accounting is off): a call's memory is bounded in RAM" \
      "alone; $swapped" >&2
    return 1
  fi
}

# Whether the kernel counts swap in the memory of the cgroups that restools_cgroups makes under FOLDER, of KIND
# (a line of restools_cgroup_parents): v1 gives such a cgroup memory.memsw.* as it gives FOLDER, v2 memory.swap.*
# as it gives the top's children.
restools_swap_counted() {
  if [[ $1 == v1 ]]; then
    [[ -f $2/memory.memsw.limit_in_bytes ]]
  else
    compgen -G "$2/*/memory.swap.max" >/dev/null
  fi
}

# restools_native_warning
# Says on standard error what a run here cannot be refused when restools_32bit is native.
restools_native_warning() {
  if [[ ${restools_known_32bit:-$(restools_32bit 2>/dev/null)} == native ]]; then
    echo "this kernel ($(uname -r)) lets no sandbox register QEMU for 32-bit programs (Linux 6.7 and later do), so" \
      "they run natively, where no filter can check the family of a socket they open: such a program can open" \
      "any family, vsock included" >&2
  fi
}

# restools_remember
# Works out once, for the calling shell and the subshells it starts later, what each call would otherwise ask
# again: the Wine root's path and restools_32bit (some 50 ms a call). For a script that makes many calls.
restools_remember() {
  restools_known_root=$(restools_root) || return 1
  restools_known_32bit=$(restools_32bit) || return 1
}

# The Wine root that every sandbox shows as /: as restools_remember found it, or as set-up made it.
restools_root() {
  if [[ -n ${restools_known_root:-} ]]; then
    echo "$restools_known_root"
  else
    bash "$restools_harness/wine-root.sh" --print-path
  fi
}

# restools_32bit
# Prints how a sandbox here runs 32-bit x86 programs, as the kernel answers the same calls that a sandbox's
# first stage makes: "qemu" where a user namespace may mount a binfmt_misc of its own (Linux 6.7 and later)
# to register QEMU in, "native" where it may not but the kernel runs the Wine root's 32-bit loader itself;
# fails saying why where neither.
restools_32bit() {
  if unshare --user --map-root-user --mount -- \
    mount -t binfmt_misc -o nosuid,nodev,noexec binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
    echo qemu
    return 0
  fi
  local root
  root=$(restools_root) || return 1
  if bwrap --unshare-all --die-with-parent --ro-bind "$root" / --proc /proc --dev /dev -- \
    /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo native
    return 0
  fi
  echo "this kernel ($(uname -r)) cannot run 32-bit x86 programs itself, and lets no sandbox register an" \
    "emulator for them (Linux 6.7 and later do)" >&2
  return 1
}

# restools_cgroups NAME
# Makes the cgroups of one call, NAME, that bound its memory (the kernel's memory for its files in tmpfs and for
# their inodes included), its processes and its share of the CPU, and prints their folders, one a line:
# with cgroup v1, one in each of the memory, pids and cpu hierarchies, under the caller's own; with v2, one
# under restools/ at the top of the hierarchy. Prints nothing where the machine has neither. Fails, saying why
# and leaving none of them, when a cgroup cannot be made or a bound cannot be written. NAME is the launcher's
# (as_user's) PID namespace and number; the launcher (sandbox.py) ends the call's processes in them and removes
# them, and those of earlier calls of its namespace whose launcher is gone.
restools_cgroups() {
  local name=$1 kind controller parent top group passing passed writes made=() refused='' i
  while read -r kind controller parent; do
    if [[ $kind == v2 ]]; then
      # The calls' folder, which holds no process itself, passes on each controller that bounds them and that
      # the top passes on to it, all in one write.
      top=$parent passed=()
      for passing in memory pids cpu; do
        if grep -qw "$passing" "$top/cgroup.subtree_control"; then passed+=("+$passing"); fi
      done
      parent=$top/restools
      if ! { mkdir -p "$parent" && echo "${passed[*]}" >"$parent/cgroup.subtree_control"; }; then
        refused="the cgroup $parent does not pass on ${passed[*]}: the call would run without those bounds"
        break
      fi
    fi
    group=$parent/restools.$name
    if ! mkdir "$group"; then
      refused="the cgroup $group could not be made: the call would run without its bounds"
      break
    fi
    made+=("$group")
    # Each bound: a file and its value.
    case $kind/$controller in
    v1/memory)
      writes=(memory.limit_in_bytes "${restools_policy[memory]}")
      if restools_swap_counted v1 "$parent"; then
        writes+=(memory.memsw.limit_in_bytes "${restools_policy[memory]}")
      else
        # Where swap is not counted, the call's own need swaps nothing out: the kernel's use of this knob.
        writes+=(memory.swappiness 0)
      fi
      ;;
    v1/pids) writes=(pids.max "${restools_policy[tasks]}") ;;
    v1/cpu) writes=(cpu.shares "${restools_policy[cpu_shares]}") ;;
    v2/-)
      # Memory is passed on, or there would be no v2 line.
      writes=(memory.max "${restools_policy[memory]}")
      if restools_swap_counted v2 "$top"; then writes+=(memory.swap.max 0); fi
      if [[ " ${passed[*]} " == *" +pids "* ]]; then writes+=(pids.max "${restools_policy[tasks]}"); fi
      if [[ " ${passed[*]} " == *" +cpu "* ]]; then writes+=(cpu.weight "${restools_policy[cpu_weight]}"); fi
      ;;
    esac
    for ((i = 0; i < ${#writes[@]}; i += 2)); do
      if ! echo "${writes[i + 1]}" >"$group/${writes[i]}"; then
        refused="the cgroup $group refused ${writes[i]} ${writes[i + 1]}: the call would run without that bound"
        break 2
      fi
    done
  done < <(restools_cgroup_parents)
  if [[ -n $refused ]]; then
    echo "$refused" >&2
    if ((${#made[@]})); then rmdir "${made[@]}"; fi
    return 1
  fi
  if ((${#made[@]})); then printf '%s\n' "${made[@]}"; fi
}

# is_plain_name NAME
# Succeeds when NAME names a file inside a folder and nothing else: not empty, not . or .., and no /.
is_plain_name() {
  [[ -n $1 && $1 != . && $1 != .. && $1 != */* ]]
}

# remove_as_user DIR PATH...
# Removes each PATH inside DIR as restools, in one sandbox that sees DIR, with the write bits restored first,
# so that a folder that user made read-only goes too; says what could not be removed.
remove_as_user() {
  local dir=$1
  shift
  if ! as_user --bind "$dir" --hand "$restools_harness/sandboxed/remove.sh" bash /run/restools/remove.sh "$@"; then
    printf 'could not remove %q\n' "$@" >&2
    return 1
  fi
}

# shown_prefix
# The name, in restools_prefixes, of the prefix that every run of wine-run.sh shows: named after what makes it,
# the Wine root and the session that makes it, so that a change to either makes a new one.
shown_prefix() {
  local root sandboxed=$restools_harness/sandboxed
  root=$(restools_root) || return 1
  printf 'base.%s\n' "$(cat -- "$root.stamp" "$sandboxed/session.sh" "$sandboxed/prefix-setup.sh" | sha256sum |
    cut -c1-16)"
}

# restools_prefixes
# Prints the shown prefixes' folder (wine-run.sh): the tmpfs of that user's that set-up mounts on a folder that
# only root can change; fails when it is not mounted.
restools_prefixes() {
  if ! mountpoint -q "${restools_policy[prefixes_mount]}"; then
    echo "${restools_policy[prefixes_mount]} is not mounted: run scripts/setup.sh" >&2
    return 1
  fi
  echo "${restools_policy[prefixes_mount]}"
}
