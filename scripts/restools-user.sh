# shellcheck shell=bash
# How root deals with the user that Windows programs run as (restools): it runs commands as that user and
# takes back what that user hands it, treating whatever that user can write or start as hostile. Sourced by
# the scripts that run as root: wine-run.sh, setup.sh, demo.sh, screenshots.sh and .ci/run.
#
# as_user [--input] [--text] [--seconds N] [--bind DIR]... [--prefix DIR | --make-prefix DIR] COMMAND [ARGUMENTS...]
#   Runs COMMAND as restools in a sandbox of its own, with nothing of the caller's, and ends everything it
#   starts. With --prefix the call gets a Wine prefix of its own at /run/wine/prefix, which shows DIR (a prefix
#   made before, read-only beneath) with the call's changes over it, and a HOME of its own at /run/wine/home;
#   both are gone when it ends. With --make-prefix the prefix there is DIR itself, read and write (to make the
#   one that later calls show). Each promise is kept by a flag:
#   - time: COMMAND is killed after N seconds (default 300; 0 is refused), on the caller's side
#     (`timeout --foreground -s KILL`, which stays in the caller's process group, so Ctrl-C reaches it);
#   - the caller's end: each process between the caller and the sandbox dies with its parent
#     (`setpriv --pdeathsig KILL` on root's side, `bwrap --die-with-parent` for the sandbox), so however the
#     caller ends (it exits, Ctrl-C, SIGTERM, SIGKILL of its process group), the sandbox goes with it;
#   - that user with its own groups, no capability and no new privileges: `setpriv --reuid --regid
#     --init-groups --no-new-privs` on root's side; in the sandbox uid 0 of its own user namespace (`bwrap
#     --uid 0`: that user outside, owner of nothing else), whose first stage alone holds CAP_SYS_ADMIN,
#     CAP_SETPCAP and CAP_DAC_OVERRIDE there (`--cap-drop ALL --cap-add ...`), to mount a binfmt_misc of the
#     sandbox's own and the overlay of --prefix (below);
#     it then empties the bounding, inheritable and ambient sets (`setpriv --bounding-set=-all --inh-caps=-all
#     --ambient-caps=-all`), so COMMAND starts with no capability and, with no new privileges (bubblewrap sets
#     that too), can gain none, even as uid 0; read-only files hold for it as for any user;
#   - 32-bit x86 programs under QEMU's user-mode emulator of the Wine root, registered in that binfmt_misc alone
#     (Linux 6.7 and later), made read-only before COMMAND starts, on every kernel that lets a sandbox do so,
#     whether or not it runs them itself: the system call filter then refuses the 32-bit ABI whole (below),
#     which it could not check. The machine's own table is neither used nor changed. On a kernel that lets no
#     sandbox register it (before 6.7) but runs 32-bit programs itself, they run natively, under a filter that
#     cannot check the families of their sockets (wine-run.sh says so); one that can do neither is named in a
#     clear failure. `restools_cpu` tells which, for the calls and the tests alike;
#   - limits (util-linux `prlimit`): processes (--nproc, which the kernel counts for the user in each user
#     namespace and above it: 2,048 in one call, 8,192 of that user's in all, so a fork bomb fails inside the
#     run, long before the machine's 32,768 process numbers run out, and leaves other runs room), address
#     space per process (--as) and the size of a file it writes (--fsize);
#   - memory in all (4 GiB, the kernel's memory for its tmpfs files and their inodes included, no swap), tasks
#     and a half share of the CPU: a cgroup of the call's own, which it joins before anything starts (cgroup v1
#     under the caller's own cgroup in the memory, pids and cpu hierarchies, or v2 under restools/ at the top of
#     the unified one: `restools_cgroups`), removed when the call ends. Where the machine gives no memory
#     cgroup (or the caller is not root), wine-run.sh says so and a run has the limits above alone;
#   - a session keyring of its own, empty (keyutils' `keyctl new_session`, for the shell that then starts the
#     rest, before the user is changed): none of the caller's keys is in reach;
#   - a system call filter (`bwrap --seccomp`), written at set-up by scripts/syscall_filter.py with libseccomp.
#     What a run can make, by the ABI of the call and the kernel (restools_cpu):
#       ABI of the call       qemu (Linux 6.7 and later)            native (earlier kernels that run i386)
#       x86-64                all but the refusals below            the same
#       x32                   nothing (the process is killed)       the same
#       i386 (int 0x80)       nothing (the process is killed)       all but the refusals below, except that
#                                                                   sockets of every family pass
#     The refusals: the key store, performance counters, io_uring, userfaultfd, BPF, fanotify, handles, kexec,
#     the kernel log, accounting, quotas, uselib, any personality but the query; sockets of families other
#     than local, IPv4, IPv6 and netlink, and socket pairs but local ones (EAFNOSUPPORT). Why i386 differs:
#     glibc opens every socket there through socketcall, whose arguments, the family among them, lie in the
#     caller's memory, out of a filter's sight, and where the kernel has that ABI any process, a 64-bit one
#     too, can call it. Under QEMU every call of a 32-bit program is an x86-64 one, seen in full, so the ABI
#     is refused whole; on a kernel that cannot give QEMU to a sandbox, the filter written with --i386 lets
#     it through, and wine-run.sh says what that costs;
#   - its own PID, IPC, network, UTS, cgroup and user namespaces (`bwrap --unshare-all --unshare-user`); it may
#     make no further user namespace (`--disable-userns`). The first stage, and then COMMAND, is the PID
#     namespace's first process (`bwrap --as-pid-1`): no process of bubblewrap's, which would keep capabilities
#     in its bounding set, is in reach. When COMMAND ends the PID namespace ends, and the kernel kills whatever
#     is left in it; shared memory, message queues and semaphores end with the IPC namespace; no socket of
#     another run, abstract or not, can be reached;
#   - its own file system view: the Debian 13 root of Wine 10 that set-up makes as `/`, read-only
#     (`--ro-bind`), a /proc of its own, a read-only /dev with only the harmless devices and no pseudo-terminal
#     (an empty read-only /dev/pts over bubblewrap's), /tmp and /dev/shm as small tmpfs of its own, bounded in
#     size and in files (`mount -o size=...,nr_inodes=...` in the first stage), and of the machine only the
#     folders given with --bind (read and write), in /run, /home or /var/lib/restools, which are read-only
#     tmpfs (`--remount-ro`) that hold only their mount points. Nothing of any home folder but those;
#   - the prefix and HOME of --prefix: a tmpfs of the call's own on /run/wine, bounded in size and in files,
#     mounted by the first stage, which holds them; the prefix is an overlay (`mount -t overlay -o userxattr`,
#     Linux 6.6 and later on tmpfs) whose lower layer is DIR, bound read-only (`--ro-bind`), and whose changes
#     go to that tmpfs; on an older kernel, or where the kernel refuses the overlay, a copy of DIR there. So a
#     run keeps nothing between calls and can fill nothing but its own tmpfs, and no call can change DIR;
#   - a session of its own (`bwrap --new-session`), with no controlling terminal: no terminal of the caller's
#     can be opened as /dev/tty or fed input with TIOCSTI;
#   - an empty environment but PATH=/usr/bin:/bin (`env -i`, before the user is changed); it starts in /;
#   - no open file of the caller's: standard input from /dev/null, or with --input a pipe that the caller's
#     `cat` fills from its own standard input; standard output and error are pipes that processes of the
#     caller's empty; every other descriptor is closed;
#   - what it writes on standard error reaches the caller only as visible text, cut after 1 MiB
#     (`visible_text`); with --text, standard output and error together go through the same, cut after
#     16 MiB. Standard output is otherwise passed as it is, for the caller to bound.
#   Its exit code is COMMAND's. Run by an ordinary user, COMMAND runs as that user in the same sandbox where the
#   kernel lets ordinary users make user namespaces, without the change of user, which needs root.
#
# visible_text MAX
#   Copies standard input to standard output with every control character but newline and tab made visible
#   (`cat -v`: an escape arrives as ^[) and carriage returns dropped, at most MAX bytes of it; past that a line
#   says the rest was cut, and the rest is read and dropped, so the writer is not stopped by a broken pipe.
#
# read_user_file FILE MAX
#   Prints a small file that restools controls (read as that user, in a sandbox that sees the file's folder):
#   fails when it holds more than MAX bytes or cannot be read within 10 seconds (a pipe put in its place), so
#   it can neither block nor flood the caller.
#
# remove_as_user DIR PATH...
#   Removes each PATH inside DIR as restools, in one sandbox that sees DIR, with the write bits restored first
#   (`chmod -R u+rwX`), so that a folder that user made read-only goes too; says what could not be removed.
#
# area_name PREFIX
#   The name of the Wine area (scripts/wine-run.sh) that serves the prefix at the full path PREFIX.
#
# restools_areas
#   Prints the folder that holds the Wine areas (scripts/wine-run.sh): as root the tmpfs that set-up mounts on
#   a folder that only root can change, failing when it is not mounted; otherwise ~/wine-run.
#
# restools_cgroups NAME
#   Makes the cgroups of one call, NAME, that bound its memory (the kernel's memory for its files in tmpfs and for
#   their inodes included), its processes and its share of the CPU, and prints their folders, one a line:
#   with cgroup v1, one in each of the memory, pids and cpu hierarchies, under the caller's own; with v2, one
#   under restools/ at the top of the hierarchy. Prints nothing where the machine has neither, or lets none be
#   made here (not root). Folders of earlier calls whose shell no longer lives go first.
#
# restools_memory_bounded
#   Succeeds when restools_cgroups bounds a call's memory here.
#
# restools_native_warning
#   Says on standard error what a run here cannot be refused when restools_cpu is native.
#
# restools_remember
#   Works out once, for the calling shell and the subshells it starts later, what each call would otherwise ask
#   again: the Wine root's path and restools_cpu (some 50 ms a call). For a script that makes many calls.
#
# restools_cpu
#   Prints how a sandbox here runs 32-bit x86 programs, as the kernel answers the same calls that a sandbox's
#   first stage makes: "qemu" where a user namespace may mount a binfmt_misc of its own (Linux 6.7 and later)
#   to register QEMU in, "native" where it may not but the kernel runs the Wine root's 32-bit loader itself;
#   fails saying why where neither.
#
# is_plain_name NAME
#   Succeeds when NAME names a file inside a folder and nothing else: not empty, not . or .., and no /.

restools_user=restools
restools_areas_mount=/var/lib/restools/wine-run
# The system call filter of every sandbox, which set-up writes (scripts/syscall_filter.py).
restools_syscall_filter=/var/lib/restools/syscall-filter.bpf
# The filter for kernels that must run 32-bit programs natively (restools_cpu native).
restools_syscall_filter_i386=/var/lib/restools/syscall-filter-i386.bpf
# Where root mounts the run folder of each run of scripts/wine-run.sh (a tmpfs of that user's, in a mount namespace
# of the run's own), and its bounds.
# shellcheck disable=SC2034 # read by wine-run.sh and setup.sh, which source this
restools_run_mount=/var/lib/restools/run restools_run_size=$((1 << 30)) restools_run_files=65536
# The processes of one call, and of restools in all; a process's address space; a file it writes; a call's /tmp
# and /dev/shm; the output that reaches root.
restools_processes=2048
restools_all_processes=8192
restools_address_space=$((8 << 30))
restools_file_size=$((1 << 30))
restools_tmp_size=$((512 << 20))
restools_tmp_files=65536
restools_shm_size=$((64 << 20))
restools_shm_files=4096
# The tmpfs of a call's Wine prefix and HOME (--prefix): room for a copy of the prefix (some 640 MB) where the
# kernel cannot lay the call's changes over it.
restools_wine_size=$((2 << 30))
restools_wine_files=65536
restools_error_bytes=$((1 << 20))
# A call's cgroup: memory in all (resident memory, tmpfs and kernel memory; no swap), tasks (processes and their
# threads), and its weight against the machine's other work (half of the usual).
restools_memory=$((4 << 30))
restools_tasks=$((restools_processes + 64))
restools_cpu_shares=512 restools_cpu_weight=50
# The cgroup hierarchies, and the file that names the caller's own cgroup in each (v1); the test of this file
# gives stand-ins for both.
restools_cgroup_top=/sys/fs/cgroup restools_cgroup_self=/proc/self/cgroup
restools_text_bytes=$((16 << 20))

# Closes every descriptor above standard error in the calling (sub)shell.
close_descriptors() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    # The listing's own descriptor is gone by now.
    if ((fd > 2)) && [[ -e /proc/$BASHPID/fd/$fd ]]; then exec {fd}>&-; fi
  done
}

visible_text() {
  local max=$1
  LC_ALL=C tr -d '\r' | cat -v | {
    head -c "$max"
    if [[ $(head -c 1 | wc -c) != 0 ]]; then
      printf '\n[the rest was cut: more than %d bytes]\n' "$max"
      cat >/dev/null
    fi
  }
}

# The sandbox's file system: the Debian 13 root of Wine 10 that set-up makes (scripts/wine-root.sh), read-only,
# with a /proc, a /dev, a /tmp and a /dev/shm of its own. The folders that the call binds lie in /run (the full
# disk), /home (an ordinary user's areas) or /var/lib/restools (root's): each gets a small tmpfs to hold their
# mount points, which the read-only root cannot.
restools_view() {
  local root
  root=$(restools_root) || return 1
  printf '%s\0' --ro-bind "$root" / --proc /proc --dev /dev --tmpfs /dev/pts --remount-ro /dev/pts --remount-ro /dev \
    --size $((1 << 20)) --tmpfs /run --size $((1 << 20)) --tmpfs /home --size $((1 << 20)) --tmpfs /var/lib/restools
}
# Made read-only once the call's folders are bound in them: they exist only to hold mount points.
restools_mount_points=(--remount-ro /run --remount-ro /home --remount-ro /var/lib/restools)

# The first stage of every sandbox: uid 0 of its user namespace, with CAP_SYS_ADMIN, CAP_SETPCAP and
# CAP_DAC_OVERRIDE there (which reach no file but that user's, the only one the namespace maps) and in a
# mount namespace of its own (owned by that user namespace, which bubblewrap's --disable-userns nests), and the
# first process of the PID namespace. Where $1 is qemu (restools_cpu) it mounts a binfmt_misc of its own (Linux
# 6.7 and later let a user namespace have one; the machine's table is neither seen nor changed), registers QEMU's
# user-mode emulator of the Wine root in it for 32-bit x86 programs, and makes it read-only. It then empties the
# bounding, inheritable and ambient sets, so that COMMAND, started as uid 0 with no new privileges, has no
# capability and can regain none.
# shellcheck disable=SC2016 # expanded by the first stage's shell
restools_first_stage='
  set -e
  cpu=$1 tmp=$2 shm=$3 wine=$4 wine_bounds=$5
  shift 5
  # /tmp and /dev/shm, bounded in size and in files (bubblewrap bounds only the size of a tmpfs it makes).
  mount -t tmpfs -o "nosuid,nodev,mode=1777,$tmp" tmp /tmp
  mount -t tmpfs -o "nosuid,nodev,mode=1777,$shm" shm /dev/shm
  # The Wine prefix and HOME of the call (--prefix, --make-prefix), in a tmpfs of its own; the prefix made
  # before lies read-only in /run/wine-lower.
  if [[ $wine != none ]]; then
    mount -t tmpfs -o "nosuid,nodev,mode=755,$wine_bounds" wine /run/wine
    mkdir /run/wine/home /run/wine/prefix
    if [[ $wine == make ]]; then
      mount --bind /run/wine-lower /run/wine/prefix
    else
      # tmpfs keeps the attributes of an overlay in a user namespace (user.overlay.*) from Linux 6.6 on. The
      # overlay works in its folder work/work, of mode 0, as its mounter: with CAP_DAC_OVERRIDE (without it the
      # mount fails with EACCES, and the kernel logs only "upper fs does not support tmpfile").
      IFS=. read -r major minor _ < <(uname -r)
      mkdir /run/wine/changes /run/wine/work
      refused="Linux 6.6 and later lay one on tmpfs"
      if ((major > 6 || (major == 6 && minor >= 6))); then
        if mount -t overlay -o nosuid,nodev -o \
          userxattr,lowerdir=/run/wine-lower,upperdir=/run/wine/changes,workdir=/run/wine/work wine-prefix \
          /run/wine/prefix 2>/run/wine/overlay-error; then
          refused=""
        else
          refused=$(tr "\n" " " </run/wine/overlay-error)
        fi
        rm -f /run/wine/overlay-error
      fi
      if [[ -n $refused ]]; then
        echo "this kernel ($(uname -r)) lays no overlay over the prefix here ($refused), so the call copies it" \
          "(some 640 MB, a second and more)" >&2
        cp -a /run/wine-lower/. /run/wine/prefix/
      fi
    fi
  fi
  if [[ $cpu == qemu ]]; then
    binfmt=/proc/sys/fs/binfmt_misc
    if ! mount -t binfmt_misc -o nosuid,nodev,noexec binfmt_misc "$binfmt"; then
      echo "this kernel ($(uname -r)) let no sandbox mount a binfmt_misc of its own, to run 32-bit x86 programs" \
        "under QEMU" >&2
      exit 126
    fi
    # An ELF header of 32-bit x86, any ABI, executable or shared; the kernel reads the escapes. Flag F: the
    # emulator is opened now, in this view.
    magic="\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
    mask="\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
    echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" >"$binfmt/register"
    mount -o remount,bind,ro "$binfmt"
  fi
  exec setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all -- "$@"'

as_user() {
  local input='' text='' seconds=300 binds=() view wine=none
  while (($#)); do
    case $1 in
    --input) input=yes; shift ;;
    --text) text=yes; shift ;;
    --seconds) seconds=${2:-}; shift 2 ;;
    --bind) binds+=(--bind "${2:?--bind needs a folder}" "$2"); shift 2 ;;
    --prefix) wine=show binds+=(--ro-bind "${2:?--prefix needs a folder}" /run/wine-lower --dir /run/wine); shift 2 ;;
    --make-prefix)
      wine=make binds+=(--bind "${2:?--make-prefix needs a folder}" /run/wine-lower --dir /run/wine)
      shift 2
      ;;
    *) break ;;
    esac
  done
  if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
    echo "as_user: --seconds needs a positive whole number, not '$seconds'" >&2
    return 2
  fi
  local cpu=${restools_known_cpu:-} filter=$restools_syscall_filter
  [[ -n $cpu ]] || cpu=$(restools_cpu) || return 1
  [[ $cpu == qemu ]] || filter=$restools_syscall_filter_i386
  if [[ ! -f $filter ]]; then
    echo "as_user: $filter is missing: run scripts/setup.sh" >&2
    return 1
  fi
  mapfile -d '' view < <(restools_view)
  ((${#view[@]})) || return 1
  # A session keyring of its own, empty, made while the caller's user is still the owner of the caller's
  # keyring, as the kernel asks (keyctl new_session gives it to the shell that then starts the rest).
  # shellcheck disable=SC2016 # expanded by that shell
  local command=(env -i PATH=/usr/bin:/bin bash -c 'keyctl new_session >/dev/null && exec "$@"' session-keyring
    setpriv --pdeathsig KILL -- timeout --foreground -s KILL "$seconds"
    prlimit --nproc="$restools_all_processes" --as="$restools_address_space" --fsize="$restools_file_size" --)
  if ((EUID == 0)); then
    command+=(setpriv --reuid="$restools_user" --regid="$restools_user" --init-groups --no-new-privs
      --pdeathsig keep --)
  fi
  # The first stage, as uid 0 of the sandbox's user namespace (that user outside) with three capabilities there,
  # which it drops for good before COMMAND starts; the system call filter (descriptor 5, opened below) holds for
  # both.
  command+=(bwrap --seccomp 5 --die-with-parent --new-session --unshare-all --unshare-user --as-pid-1 --uid 0
    --gid 0 --disable-userns --cap-drop ALL --cap-add CAP_SYS_ADMIN --cap-add CAP_SETPCAP --cap-add CAP_DAC_OVERRIDE
    "${view[@]}" "${binds[@]}" --chdir /
    "${restools_mount_points[@]}" -- unshare --mount -- bash -c "$restools_first_stage" first-stage "$cpu"
    "size=$restools_tmp_size,nr_inodes=$restools_tmp_files" "size=$restools_shm_size,nr_inodes=$restools_shm_files"
    "$wine" "size=$restools_wine_size,nr_inodes=$restools_wine_files" prlimit --nproc="$restools_processes" -- "$@")
  # The plumbing runs in a shell that dies with the caller, whose children are COMMAND and the processes that
  # empty its pipes; what the caller must not lose (the pipes' readers) it waits for.
  local plumbing
  # shellcheck disable=SC2016 # expanded by the shell that runs it
  plumbing="$(declare -f visible_text)"'
    input=$1 text=$2 error_bytes=$3 text_bytes=$4 filter=$5
    mapfile -t groups < <(printf "%s" "$6")
    shift 6
    # COMMAND joins the call'"'"'s cgroups before it starts; the rest of the plumbing stays outside.
    in_groups() {
      local group
      for group in "${groups[@]}"; do echo "$BASHPID" >"$group/cgroup.procs"; done
      exec "$@"
    }
    if [[ -n $text ]]; then
      exec 3> >(visible_text "$text_bytes") 4>&3
    else
      exec 3> >(exec cat) 4> >(visible_text "$error_bytes" >&2)
    fi
    exec 5<"$filter"
    status=0
    if [[ -n $input ]]; then
      cat 5<&- | (in_groups "$@") >&3 2>&4 3>&- 4>&- || status=$?
    else
      (in_groups "$@") >&3 2>&4 3>&- 4>&- || status=$?
    fi
    exec 3>&- 4>&- 5<&-
    wait
    # Empty by now, unless a process of it is still being reaped: the next call removes it then.
    for group in "${groups[@]}"; do rmdir "$group" 2>/dev/null || true; done
    exit "$status"'
  (
    cd /
    [[ -n $input ]] || exec </dev/null
    close_descriptors
    # Named after this shell, which becomes the plumbing (taken here: inside $(...) it would name the short-lived
    # shell of the substitution, and another call would take the cgroups for a dead caller's).
    plumbing_pid=$BASHPID
    groups=$(restools_cgroups "$plumbing_pid") || exit 1
    exec setpriv --pdeathsig KILL -- bash -c "$plumbing" as_user "$input" "$text" "$restools_error_bytes" \
      "$restools_text_bytes" "$filter" "$groups" "${command[@]}"
  )
}

read_user_file() {
  # Bytes, not characters; a NUL, which bash would drop, counts as one.
  local file=$1 max=$2 text LC_ALL=C
  text=$(as_user --seconds 10 --bind "$(dirname "$file")" head -c "$((max + 1))" -- "$file" | tr '\0' '?') || return 1
  if ((${#text} > max)); then
    echo "$file holds more than $max bytes" >&2
    return 1
  fi
  printf '%s\n' "$text"
}

# Prints, for each controller that bounds a call, "v1 CONTROLLER FOLDER" (the caller's own cgroup in that
# hierarchy) or "v2 - FOLDER" (the top of the unified hierarchy, when it gives its children the memory controller).
restools_cgroup_parents() {
  local top=$restools_cgroup_top controllers path controller
  ((EUID == 0)) || return 0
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

restools_memory_bounded() {
  # Not through a pipe: grep -q ends at the first match, and the writer's SIGPIPE would fail the pipeline.
  grep -q '^v[12] [-m]' <<<"$(restools_cgroup_parents)"
}

restools_native_warning() {
  if [[ ${restools_known_cpu:-$(restools_cpu 2>/dev/null)} == native ]]; then
    echo "this kernel ($(uname -r)) lets no sandbox register QEMU for 32-bit programs (Linux 6.7 and later do), so" \
      "they run natively, where no filter can check the family of a socket they open: such a program can open" \
      "any family, vsock included" >&2
  fi
}

restools_remember() {
  restools_known_root=$(restools_root) || return 1
  restools_known_cpu=$(restools_cpu) || return 1
}

# The Wine root that every sandbox shows as /: as restools_remember found it, or as set-up made it.
restools_root() {
  if [[ -n ${restools_known_root:-} ]]; then
    echo "$restools_known_root"
  else
    bash "$(dirname "${BASH_SOURCE[0]}")/wine-root.sh" --print-path
  fi
}

restools_cpu() {
  # shellcheck disable=SC2016 # expanded by the namespace's shell
  if unshare --user --map-root-user --mount -- bash -c \
    'mount -t binfmt_misc -o nosuid,nodev,noexec binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null; then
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

restools_cgroups() {
  local name=$1 kind controller parent group old pid passing passed=()
  while read -r kind controller parent; do
    if [[ $kind == v2 ]]; then
      # The calls' folder, which holds no process itself, passes on each controller that bounds them and that
      # the top passes on to it, all in one write.
      mkdir -p "$parent/restools"
      for passing in memory pids cpu; do
        if grep -qw "$passing" "$parent/cgroup.subtree_control"; then passed+=("$passing"); fi
      done
      echo "${passed[@]/#/+}" >"$parent/restools/cgroup.subtree_control"
      parent=$parent/restools
    fi
    for old in "$parent"/restools.*; do
      pid=${old##*/restools.}
      if [[ -d $old && $pid =~ ^[0-9]+$ && ! -e /proc/$pid ]]; then rmdir "$old" 2>/dev/null || true; fi
    done
    group=$parent/restools.$name
    if ! mkdir "$group"; then
      echo "the cgroup $group could not be made: the call would run without its bounds" >&2
      return 1
    fi
    case $kind/$controller in
    v1/memory)
      echo "$restools_memory" >"$group/memory.limit_in_bytes"
      if [[ -f $group/memory.memsw.limit_in_bytes ]]; then
        echo "$restools_memory" >"$group/memory.memsw.limit_in_bytes"
      fi
      ;;
    v1/pids) echo "$restools_tasks" >"$group/pids.max" ;;
    v1/cpu) echo "$restools_cpu_shares" >"$group/cpu.shares" ;;
    v2/-)
      # Memory is passed on, or there would be no v2 line. The kernel gives swap its file only where it
      # accounts for swap.
      echo "$restools_memory" >"$group/memory.max"
      if [[ -f $group/memory.swap.max ]]; then echo 0 >"$group/memory.swap.max"; fi
      if [[ " ${passed[*]} " == *" pids "* ]]; then echo "$restools_tasks" >"$group/pids.max"; fi
      if [[ " ${passed[*]} " == *" cpu "* ]]; then echo "$restools_cpu_weight" >"$group/cpu.weight"; fi
      ;;
    esac
    echo "$group"
  done < <(restools_cgroup_parents)
}

is_plain_name() {
  [[ -n $1 && $1 != . && $1 != .. && $1 != */* ]]
}

remove_as_user() {
  local dir=$1
  shift
  # shellcheck disable=SC2016 # expanded by the user's shell
  if ! as_user --bind "$dir" bash -c 'chmod -R u+rwX -- "$@" 2>/dev/null; rm -rf -- "$@"' - "$@"; then
    printf 'could not remove %q\n' "$@" >&2
    return 1
  fi
}

area_name() {
  printf '%s\n' "$1" | sha256sum | cut -c1-16
}

restools_areas() {
  if ((EUID == 0)); then
    if ! mountpoint -q "$restools_areas_mount"; then
      echo "$restools_areas_mount is not mounted: run scripts/setup.sh" >&2
      return 1
    fi
    echo "$restools_areas_mount"
  else
    local home
    home=$(getent passwd "$(id -un)" | cut -d: -f6)
    [[ -n $home && -d $home ]] || { echo "the user $(id -un) has no home folder" >&2; return 1; }
    mkdir -m 700 "$home/wine-run" 2>/dev/null || [[ -d $home/wine-run ]]
    echo "$home/wine-run"
  fi
}
