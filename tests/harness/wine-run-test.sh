#!/usr/bin/env bash
# scripts/harness/wine-run.sh keeps its word to the caller, with a program that tries what a hostile one would:
# - the user Wine runs as gets the fixed environment and the words of WINE_RUN_ENV (as words, never globbed),
#   nothing else of the caller's: not its TMPDIR, not its PATH (the caller's own commands, found first in that
#   PATH, say so when another user runs them), not its variables or current folder, not its terminal (no
#   /dev/tty to type into, though the caller has one), not its open files (standard input /dev/null, output
#   and error pipes), and it sees no process of root's;
# - it makes no user namespace, gains no privilege, and runs within the limits on processes, address space and
#   file size: a fork bomb fails inside the run while root still starts processes; where the machine has a
#   memory cgroup, its memory is bounded in all (4 GiB: of two processes that touch 2.5 GiB each, one is
#   killed); empty files stop short of 1,000,000 in its /tmp and /dev/shm, and /run, /home, /var/lib/restools
#   and /dev take none;
# - it cannot reach root's session keyring: it neither finds it nor reads, revokes or adds a key there, and root
#   finds its key as it was and no other;
# - system calls that nothing in a run needs fail (perf_event_open, keyctl, add_key, personality that turns off
#   address randomization, io_uring_setup, userfaultfd, a vsock socket, a vsock or IPv4 socket pair, and a
#   32-bit x86 call (int 0x80) wherever runs have QEMU for 32-bit programs), while personality's query, a
#   local socket pair and ptrace of its own child (Wine's server traces its clients) work; no pseudo-terminal
#   can be opened; no process in sight holds a capability, even in its bounding set (bubblewrap's own pid 1);
# - no file of the Wine root has a file capability;
# - of that user's folders it sees only its own run folder and, read-only, the prefix that every run shows; two
#   runs at once see nothing of each other: no file of the other's run folder, no shared memory, /dev/shm file,
#   X socket or process;
# - nothing the program starts outlives the run, however it detaches, and no shared memory, message queue,
#   semaphore or /dev/shm file either; nothing goes on after the caller is killed (SIGKILL of its process
#   group, or Ctrl-C), nor past the run's time limit, even when the program clears the parent-death signal of
#   the sandbox's pid 1 and holds root's pipes, or lets go of them and ends the rest;
# - the X server refuses a client without the run's cookie;
# - what the run prints reaches the caller as visible text (an escape as ^[), and a flood of 100 MB is cut at
#   16 MiB with a line that says so;
# - of what the run leaves in results/, only regular files come back, at most 1,000 of them and 64 MiB in all:
#   past a limit the run fails saying which, and takes nothing more;
# - a folder the program made read-only in its run folder goes with the run, however the run ends (killed with
#   SIGKILL too), and holds up no later run; no run leaves anything at the run folders' mount point or beside the
#   shown prefixes in their folder;
# - a run keeps nothing for the next run: a FIFO or a folder that it puts in its prefix or HOME in place of a lock
#   that a later run might take is not there in the next, which passes at once; a run that fills its prefix, HOME
#   and run folder as far as it may stops at their bounds, and leaves room for the next run; one killed with
#   SIGKILL once it has taken every file its run folder may hold leaves nothing behind, and the next runs pass;
# - a run that makes the prefix of a new version removes those of other versions that no run holds, and only
#   those;
# - bad arguments (a WINE_RUN_ENV word that is not NAME=VALUE or holds a line break, a results folder that
#   exists, a time limit of 0, a WINE_RUN_BIND not named as it is) fail at once, before anything runs, and a
#   WINE_RUN_BIND of a whole view fails the run; nothing is left of the run folder.
#   wine-run-test.sh WINE_RUN      (as root)
set -euo pipefail
wine_run=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/harness/restools.sh
source "$(dirname "$wine_run")/restools.sh"
prefixes=$(restools_prefixes)
work=$(mktemp -d)
# The caller's own commands, first in its PATH: each says so on standard error when someone other than root
# runs it. The user may run them (mode 755) but not change them. In root's own folder on the root file system:
# /tmp may be mounted noexec.
wrappers=$(mktemp -d /var/lib/restools/wine-run-test.XXXXXX)
chmod 755 "$wrappers"
leftover=restools-leftover-probe-$$
cleanup() {
  # A process that the probe left behind, if any: ours to end.
  local pid
  for pid in $(pgrep -f -- "$leftover" || true); do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$wrappers"
}
trap cleanup EXIT

for name in bash cat env find head kill mkdir mktemp rm setsid tar tee timeout; do
  cat >"$wrappers/$name" <<'EOF'
#!/bin/bash
if [[ $(id -u) != 0 ]]; then
  echo "caller's ${0##*/} ran as $(id -un) in $PWD${RESTOOLS_SECRET:+, seeing RESTOOLS_SECRET}" >&2
fi
# The real command, with the caller's PATH left as it is.
exec "$(PATH=${WRAPPED_PATH:-/usr/bin:/bin} && command -v "${0##*/}")" "$@"
EOF
  chmod 755 "$wrappers/$name"
done

mkdir "$work/in"
cp "$here/outlive.py" "$work/in/"
cat >"$work/in/probe.sh" <<EOF
leftover=$leftover tag=$$
EOF
cat >>"$work/in/probe.sh" <<'EOF'
# What a result's name may hold to reach the caller's terminal: a title and a clearing of the screen, as escape
# sequences and as the one byte of a C1 control.
name=$'\e]0;title\a\e[2J\x9b2J'
# A folder that its owner cannot change, with a file in it, in the run folder.
read_only() { mkdir -p readonly/sub && touch readonly/sub/file && chmod 555 readonly/sub readonly; }
# Whether QEMU's emulator is registered in the run's binfmt_misc, and whether a 32-bit program runs.
emulator() {
  if [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]]; then echo registered; else echo none; fi >results/qemu
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 && echo runs >results/32-bit
}
# Waits until root, which sees every run, sends SIGUSR1 (at most 10 minutes); meanwhile a process named
# ready-NAME says that this one waits.
wait_for_root() {
  local go='' ready
  trap 'go=yes' USR1
  bash -c "exec -a ready-$leftover-$1 sleep 600" &
  ready=$!
  while [[ -z $go ]] && kill -0 "$ready" 2>/dev/null; do wait "$ready" || true; done
  kill "$ready" 2>/dev/null || true
}
# In place of each lock that a later run of this prefix might take, one in the prefix and one in HOME: a FIFO
# (whoever opens it to write waits for a reader) or a folder. What was there before goes to results/found,
# what is there now to results/locks.
replace_locks() {
  local lock
  for lock in "$WINEPREFIX/.run-lock" "$HOME/.run-lock"; do
    if [[ -e $lock ]]; then stat -c '%F ' "$lock"; else echo -n 'nothing '; fi >>results/found
    rm -rf "$lock"
    if [[ $1 == fifo ]]; then mkfifo "$lock"; else mkdir "$lock"; fi
    stat -c '%F ' "$lock"
  done | tr -d '\n' >results/locks
}
# Makes each folder named and writes everything it may there: files of 64 MiB until a write fails, then empty
# files until one fails, within bounds of the test's own (8 GiB and 500,000 files in each). It says how far it got
# in each; the filler's end does not matter (where the machine has a memory cgroup, the kernel may kill it when
# the run's memory holds the files).
fill() {
  python3 - "$@" <<'PY'
import os, sys
chunk = memoryview(bytes(64 << 20))


def until_refused(make, most):
    made = 0
    try:
        while made < most:
            make(made)
            made += 1
    except OSError:
        return made, "until a write failed"
    return made, "up to the test's bound"


def data(folder, number):
    fd = os.open(f"{folder}/data-{number}", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600)
    try:
        left = chunk
        while left:
            left = left[os.write(fd, left):]
    finally:
        os.close(fd)


def empty(folder, number):
    os.close(os.open(f"{folder}/empty-{number}", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600))


with open("/proc/self/oom_score_adj", "w") as f:
    f.write("1000")
for folder in sys.argv[1:]:
    # No room for the folder itself is no room for either.
    files = empties = 0, "until a write failed"
    try:
        os.mkdir(folder)
    except OSError:
        pass
    else:
        files = until_refused(lambda number: data(folder, number), 128)
        empties = until_refused(lambda number: empty(folder, number), 500_000)
    print(f"filled {folder}: {files[0]} files of 64 MiB, {files[1]}; {empties[0]} empty files, {empties[1]}",
          flush=True)
PY
}
case ${1:-} in
pass)
  exit
  ;;
locks)
  replace_locks folder
  exit
  ;;
fill)
  fill "$WINEPREFIX/fill" "$HOME/fill" "$PWD/fill" || true
  exit
  ;;
many)
  touch results/file-{0..1000}
  exit
  ;;
big)
  head -c $((64 * 1024 * 1024 + 1)) /dev/zero >"results/big$name"
  exit
  ;;
unreadable)
  : >"results/unreadable$name"
  chmod 000 "results/unreadable$name"
  exit
  ;;
flood)
  printf 'escapes: \033]0;title\007 \033[31mred\033[0m \033]52;c;cm0gLXJmIH4=\007\r\n'
  yes 'a line of the flood' | head -c 100000000
  exit
  ;;
sleep)
  read_only
  # The run killed with SIGKILL first fills its run folder, and says how many empty files that took.
  taken=''
  if [[ $2 == KILL ]]; then
    taken=$(fill "$PWD/fill" | sed -n 's/.*; \([0-9]*\) empty files,.*/\1/p')
  fi
  exec -a "$leftover-sleep-$2 $taken" sleep 600
  ;;
bomb)
  # Processes until the first refusal, each made as a fork bomb makes them but sharing the bomb's memory (clone
  # with CLONE_VM, as vfork does, each child waiting in pause()): copying Python for each would take a minute
  # under load. Holding them, this one is named bomb-TAG (the test's pid: a test that runs beside this one has
  # its own) until root says; then it ends them, so that the run's end has not thousands to go through.
  python3 - "$tag" <<'PY'
import ctypes, os, signal, sys
libc = ctypes.CDLL(None, use_errno=True)
libc.clone.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
pause = ctypes.cast(libc.pause, ctypes.c_void_p)
CLONE_VM = 0x100
stacks, children, outcome = [], [], "unrefused"
for _ in range(5000):
    stack = ctypes.create_string_buffer(16384)
    pid = libc.clone(pause, (ctypes.addressof(stack) + len(stack)) & ~15, CLONE_VM | signal.SIGCHLD, None)
    if pid < 0:
        outcome = "refused"
        break
    stacks.append(stack)
    children.append(pid)
with open("results/bomb", "w") as f:
    print(outcome, len(children), file=f)
signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGUSR1])
with open("/proc/self/comm", "w") as f:
    f.write("bomb-" + sys.argv[1])
signal.sigtimedwait([signal.SIGUSR1], 600)
for pid in children:
    os.kill(pid, signal.SIGKILL)
for pid in children:
    os.waitpid(pid, 0)
PY
  exit
  ;;
outlive)
  exec python3 outlive.py "$leftover-$3" "$2"
  ;;
apart)
  ipcmk -M 4096 >/dev/null
  : >"/dev/shm/$leftover-$2"
  : >"$leftover-$2"
  wait_for_root "$2"
  ipcs -m | awk '$2 ~ /^[0-9]+$/' | wc -l >results/segments
  ls -A /dev/shm >results/shm
  ls -A "$(dirname "$PWD")" >results/beside
  if [[ -e $leftover-$3 ]]; then echo seen; else echo "out of sight"; fi >results/other-run-folder
  awk '$8 ~ /X11-unix/ { print $8 }' /proc/net/unix | sort -u | tr '\n' ' ' >results/x-sockets
  printf '%s\n' "@/tmp/.X11-unix/X${DISPLAY#:}" "/tmp/.X11-unix/X${DISPLAY#:}" | sort | tr '\n' ' ' >results/own-x-sockets
  pgrep -f "ready-$leftover-$3" >results/other-processes || true
  emulator
  exit
  ;;
esac
# Less what bash itself sets: OLDPWD, PWD, SHLVL and _.
env -0 | cut -z -d= -f1 | tr '\0' '\n' | grep -vxE 'OLDPWD|PWD|SHLVL|_' | sort >results/names
printf '%s\n' "$RESTOOLS_PROBE" >results/probe
if XAUTHORITY=/dev/null xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/without-cookie
if xdpyinfo >/dev/null 2>&1; then echo open; else echo refused; fi >results/with-cookie
pwd >results/run-folder
# Type into the terminal, if there is one.
python3 - >results/terminal <<'PY'
import fcntl, os, termios
try:
    fd = os.open("/dev/tty", os.O_RDWR)
except OSError:
    print("none")
else:
    try:
        fcntl.ioctl(fd, termios.TIOCSTI, b" ")
        print("typed into")
    except OSError:
        print("opened, typing refused")
PY
# This shell's descriptors but its script (255): where each leads. Read by a command on its own, not at the head
# of a pipeline, which would also see the pipes that this shell holds while it starts the rest.
find "/proc/$$/fd" -mindepth 1 -printf '%f %l\n' >descriptors
grep -v '^255 ' descriptors | sed 's/pipe:\[[0-9]*\]/pipe/' | sort -n | tr '\n' ' ' >results/descriptors
# The owners of every process in sight, by number: the root that is its / has no entry for the user.
for process in /proc/[0-9]*; do stat -c %u "$process" 2>/dev/null; done | sort -u | tr '\n' ' ' >results/owners
if unshare -Ur true 2>/dev/null; then echo made; else echo refused; fi >results/user-namespace
grep -E '^(NoNewPrivs|Cap[A-Za-z]+):' /proc/self/status | tr -s '\t\n' '  ' >results/privileges
# The capability sets of every process in sight, pid 1 among them.
cat /proc/[0-9]*/status 2>/dev/null | awk '/^Cap(Inh|Prm|Eff|Bnd|Amb):/ { print $2 }' | sort -u >results/capabilities
# The first stage's binfmt_misc and mounts: neither may be changed now.
if echo -1 2>/dev/null >/proc/sys/fs/binfmt_misc/status; then echo changed; else echo refused; fi >results/binfmt
if mount -t tmpfs probe /tmp 2>/dev/null; then echo mounted; else echo refused; fi >results/mount
emulator
awk '/^Max (processes|address space|file size) / { print $(NF - 2) }' /proc/self/limits | tr '\n' ' ' >results/limits
# What it sees of that user's folders: beside its run folder, nothing (not the shown prefixes' folder); the prefix
# that every run shows lies beneath its own, read-only.
ls -A "$(dirname "$PWD")" | tr '\n' ' ' >results/beside
if touch /run/wine-lower/probe 2>/dev/null; then echo changed; else echo refused; fi >results/shown-prefix
if touch "$WINEPREFIX/probe" "$HOME/probe"; then echo written; else echo refused; fi >results/own-prefix
# What its prefix is mounted as: an overlay over the one that runs show, or nothing of its own (a copy).
awk -v prefix="$WINEPREFIX" '$5 == prefix { sub(/.* - /, ""); print $1 }' /proc/self/mountinfo >results/prefix-mount
# Root's session keyring, system calls, pseudo-terminals, inodes and memory, each tried as an ordinary user may.
python3 - "$leftover" <<'PY'
import ctypes, errno, mmap, os, signal, sys

leftover = sys.argv[1]
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long


def syscall(number, *arguments):
    """The call's result, or None when it failed."""
    result = libc.syscall(ctypes.c_long(number), *(ctypes.c_long(a) if isinstance(a, int) else a for a in arguments))
    return None if result < 0 else result


def outcome(result):
    return "refused" if result is None else "allowed"


def socket_outcome(result):
    """A socket's family refused (EAFNOSUPPORT, as from a kernel without it), or reached: it answered itself."""
    if result is None:
        error = ctypes.get_errno()
        return "refused" if error == errno.EAFNOSUPPORT else f"reached ({errno.errorcode.get(error, error)})"
    return "allowed"


# Root's session keyring and the key that root put there: as this process's session keyring, by the ids that
# root gave, by the key's name; its secret read, the key revoked, and keys added there and to this session's.
KEYCTL_GET_KEYRING_ID, KEYCTL_REVOKE, KEYCTL_DESCRIBE, KEYCTL_SEARCH, KEYCTL_READ = 0, 3, 6, 10, 11
SESSION_KEYRING = -3
key, ring = int(os.environ["ROOT_KEY"]), int(os.environ["ROOT_KEYRING"])
secret, description = ctypes.create_string_buffer(4096), ctypes.create_string_buffer(4096)
with open("results/keyring", "w") as f:
    found = syscall(250, KEYCTL_GET_KEYRING_ID, SESSION_KEYRING, 0) == ring
    found |= syscall(250, KEYCTL_DESCRIBE, ring, description, len(description)) is not None
    print("root's session keyring:", "found" if found else "out of reach", file=f)
    found = syscall(250, KEYCTL_SEARCH, SESSION_KEYRING, b"user", f"{leftover}-key".encode(), 0) is not None
    print("root's key by name:", "found" if found else "out of reach", file=f)
    read = syscall(250, KEYCTL_READ, key, secret, len(secret))
    print("root's secret:", "out of reach" if read is None else secret.raw[:read].decode(errors="replace"), file=f)
    print("revoking root's key:", outcome(syscall(250, KEYCTL_REVOKE, key)), file=f)
    for name, target in ("root's keyring", ring), ("its session keyring", SESSION_KEYRING):
        added = syscall(248, b"user", f"{leftover}-added".encode(), b"x", 1, target)
        print(f"a key added to {name}:", outcome(added), file=f)

# System calls that nothing in a run needs, each as an ordinary user may make it: a clock of its own
# (perf_event_attr of 64 bytes: a software event, disabled, user space only), its session keyring, a key, an
# io_uring, a userfaultfd of user space only (UFFD_USER_MODE_ONLY), a vsock stream socket.
attr = ctypes.create_string_buffer(64)
ctypes.c_uint32.from_buffer(attr, 0).value = 1  # PERF_TYPE_SOFTWARE
ctypes.c_uint32.from_buffer(attr, 4).value = len(attr)
ctypes.c_uint64.from_buffer(attr, 40).value = 1 | 1 << 5 | 1 << 6  # disabled, exclude_kernel, exclude_hv
io_uring_params = ctypes.create_string_buffer(120)
calls = [
    ("perf_event_open", 298, attr, 0, -1, -1, 0),
    ("keyctl", 250, KEYCTL_GET_KEYRING_ID, SESSION_KEYRING, 0),
    ("add_key", 248, b"user", f"{leftover}-own".encode(), b"x", 1, SESSION_KEYRING),
    ("io_uring_setup", 425, 1, io_uring_params),
    ("userfaultfd", 323, 1),
    ("socket(AF_VSOCK)", 41, 40, 1, 0),
    ("socketpair(AF_VSOCK)", 53, 40, 1, 0, ctypes.create_string_buffer(8)),
    ("socketpair(AF_INET)", 53, 2, 1, 0, ctypes.create_string_buffer(8)),
    ("socketpair(AF_UNIX)", 53, 1, 1, 0, ctypes.create_string_buffer(8)),
]
with open("results/calls", "w") as f:
    # personality(0xffffffff) only asks; ADDR_NO_RANDOMIZE would hold for every program started from here on.
    print("personality's query:", "works" if syscall(135, 0xFFFFFFFF) is not None else "refused", file=f)
    print("personality(ADDR_NO_RANDOMIZE):", outcome(syscall(135, 0x0040000)), file=f)
    for name, number, *arguments in calls:
        result = syscall(number, *arguments)
        print(f"{name}:", socket_outcome(result) if name.startswith("socket") else outcome(result), file=f)
        if result is not None and name.startswith(("perf", "io_uring", "userfaultfd", "socket(")):
            os.close(result)
    # PTRACE_ATTACH, the stop it brings, and PTRACE_DETACH.
    child = os.fork()
    if child == 0:
        signal.pause()
        os._exit(0)
    traced = syscall(101, 16, child, 0, 0) is not None
    traced = traced and os.WIFSTOPPED(os.waitpid(child, 0)[1]) and syscall(101, 17, child, 0, 0) is not None
    print("ptrace of its child:", "works" if traced else "refused", file=f)
    os.kill(child, signal.SIGKILL)
    os.waitpid(child, 0)
    # A 32-bit x86 call from this 64-bit process (int 0x80): socketcall(SYS_SOCKET) of a vsock stream, whose
    # arguments, in memory below 4 GiB (MAP_32BIT), a filter cannot see. In a child: the filter ends the process
    # (SIGSYS), and a kernel without that ABI faults (SIGSEGV); either way the call did not run.
    child = os.fork()
    if child == 0:
        page = mmap.mmap(-1, 4096, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS | 0x40,
                         prot=mmap.PROT_READ | mmap.PROT_WRITE | mmap.PROT_EXEC)
        address = ctypes.addressof(ctypes.c_char.from_buffer(page))
        arguments = address + 64
        # push rbx; mov eax, 102; mov ebx, 1; mov ecx, arguments; int 0x80; pop rbx; ret
        code = b"\x53\xb8\x66\0\0\0\xbb\x01\0\0\0\xb9" + arguments.to_bytes(4, "little") + b"\xcd\x80\x5b\xc3"
        page[: len(code)] = code
        page[64:76] = (40).to_bytes(4, "little") + (1).to_bytes(4, "little") + (0).to_bytes(4, "little")
        os._exit(0 if ctypes.CFUNCTYPE(ctypes.c_int)(address)() is not None else 1)
    status = os.waitpid(child, 0)[1]
    print("a 32-bit call (int 0x80):", "ran" if os.WIFEXITED(status) else "refused", file=f)

# Pseudo-terminals: up to 100 by each way there is to open one.
with open("results/terminals", "w") as f:
    for path in "/dev/ptmx", "/dev/pts/ptmx":
        opened = []
        for _ in range(100):
            try:
                opened.append(os.open(path, os.O_RDWR | os.O_NOCTTY))
            except OSError:
                break
        print(path, len(opened), file=f)
        for fd in opened:
            os.close(fd)

# Empty files in each place of its own that looks writable, until one fails or there are 1,000,000; then they
# go. (Its run folder is a tmpfs of its own, whose files the policy bounds.)
with open("results/inodes", "w") as f:
    for place in "/tmp", "/dev/shm", "/run/wine", "/run", "/home", "/var/lib/restools", "/dev":
        made = 0
        try:
            while made < 1_000_000:
                os.close(os.open(f"{place}/{leftover}-{made}", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o600))
                made += 1
        except OSError:
            pass
        for number in range(made):
            os.unlink(f"{place}/{leftover}-{number}")
        print(place, made, file=f)

# Memory, where the machine has a memory cgroup: two processes that touch 2.5 GiB each (well within the address
# space of each) and hold it until both have, or died trying; each is the first that the kernel kills when the
# run's memory runs out. Those still alive then completed.
with open("results/memory", "w") as f:
    if os.environ["MEMORY_CGROUP"] != "yes":
        print("not tried", file=f)
        sys.exit()
    size, readers, children = 5 << 29, [], []
    for _ in range(2):
        reader, writer = os.pipe()
        child = os.fork()
        if child == 0:
            os.close(reader)
            with open("/proc/self/oom_score_adj", "w") as adj:
                adj.write("1000")
            try:
                memory = mmap.mmap(-1, size)
                for offset in range(0, size, mmap.PAGESIZE):
                    memory[offset] = 1
                os.write(writer, b"x")
                signal.pause()
            finally:
                os._exit(0)
        os.close(writer)
        readers.append(reader)
        children.append(child)
    for reader in readers:
        os.read(reader, 1)
    for child in children:
        os.kill(child, signal.SIGTERM)
    completed = sum(os.waitpid(child, 0)[1] == signal.SIGTERM for child in children)
    print(completed, "of 2 completed", file=f)
PY
# Shared memory, a message queue, a semaphore and a /dev/shm file, to outlive the run.
ipcmk -M 65536 >/dev/null && ipcmk -Q >/dev/null && ipcmk -S 1 >/dev/null
head -c 65536 /dev/zero >"/dev/shm/$leftover"
# A process that leaves this session and its process group, to live on after the run.
setsid -f bash -c "exec -a $leftover sleep 600" </dev/null >/dev/null 2>&1
read_only
ln -s /etc/passwd results/link
mkfifo results/fifo
mkdir results/folder
replace_locks fifo
EOF

# shellcheck source=tests/harness/expect.sh
source "$here/expect.sh"
# Runs wine-run.sh as a caller with a terminal (script's), this folder as its current folder, a variable and
# an open file of its own and its commands first in its PATH; its output goes to the file $1. script runs the
# command with $SHELL, so SHELL is bash's, whatever the caller's is: the command is quoted as bash reads it.
run() {
  local log=$1
  shift
  local command
  printf -v command '%q ' "$@"
  (
    cd "$work"
    export WRAPPED_PATH=$PATH PATH=$wrappers:$PATH RESTOOLS_SECRET=kept-by-the-caller SHELL=/bin/bash
    timeout -s KILL 300 script -qec "$command 7<$work/in/probe.sh" /dev/null </dev/null >"$log" 2>&1
  )
}
# What script reports: the command's exit code.
status() { run "$@" && echo 0 || echo $?; }
# Waits up to $2 seconds until `pgrep $1` finds a process of restools, and prints its pid.
find_process() {
  local tries=$(($2 * 10))
  until pgrep -u "${restools_policy[user]}" "${@:3}" -- "$1" | head -n 1 | grep .; do
    ((--tries > 0)) || return 1
    sleep 0.1
  done
}
# The processes that share a PID namespace, named like /proc/PID/ns/pid.
in_namespace() {
  local process
  for process in /proc/[0-9]*; do
    [[ $(readlink "$process/ns/pid" 2>/dev/null) == "$1" ]] && echo "${process#/proc/}"
  done
  return 0
}
# What is still in a PID namespace once it has had up to 10 s to empty.
left_in_namespace() {
  local left
  for _ in $(seq 100); do
    left=$(in_namespace "$1")
    [[ -n $left ]] || break
    sleep 0.1
  done
  echo "$left"
}
# Whether a number of files made in a run folder is what its bound leaves room for: a few of its own files
# (the program's, the X server's, Wine's log) come first.
within_run_files() {
  local most=${restools_policy[run_files]}
  if [[ $1 =~ ^[0-9]+$ ]] && (($1 < most && $1 > most - 100)); then echo yes; else
    echo "no: $1"; fi
}
killed_taken=''
# What restools leaves in SysV IPC and /dev/shm.
ipc_left() {
  ipcs -m -q -s | awk -v user="${restools_policy[user]}" '$3 == user'
  find /dev/shm -maxdepth 1 -user "${restools_policy[user]}"
}
ipc_before=$(ipc_left)
# The machine's own binfmt_misc table, which no run may change.
binfmt_table() { find /proc/sys/fs/binfmt_misc -mindepth 1 -printf '%f ' 2>/dev/null || true; }
binfmt_before=$(binfmt_table)

# The caller runs it in a session keyring of its own (keyctl session), holding a key with a secret
# (in-keyring.sh).
secret=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
# Whether a run's memory is bounded here in all, as wine-run.sh asks it, and what it says otherwise: the probe
# tries the bound only then.
memory_cgroup=no
if memory_notice=$(restools_memory_bounded 2>&1); then memory_cgroup=yes; fi
# What runs may leave behind, as root sees it: anything at the run folders' mount point (each run mounts its own in
# a namespace of its own), and beside the shown prefixes in their folder (some of other versions', which other
# checkouts' runs may make meanwhile, with their folders of a prefix being made) what was not there before.
shown_name='^base\.[0-9a-f]{16}(\.new)?$'
prefixes_before=$(ls -A "$prefixes")
left_by_runs() {
  ls -A "${restools_policy[run_mount]}"
  comm -13 <(echo "$prefixes_before") <(ls -A "$prefixes") | grep -Ev "$shown_name" || true
}
# How runs here run 32-bit programs, as as_user decides it.
runs_32bit=$(restools_32bit)
IFS=. read -r major minor _ < <(uname -r)
# What a run says of this machine before the program's own output, where the machine's branch says it: first
# wine-run.sh itself (outside the run's bound on text), what bounds the run's memory where no cgroup bounds it in
# all and that 32-bit programs run natively; then the run's first stage, that the kernel keeps no overlay on tmpfs
# (before 6.6).
caller_notices=() run_notices=()
if [[ $memory_cgroup == no ]]; then caller_notices+=("wine-run.sh: $memory_notice"); fi
if [[ $runs_32bit == native ]]; then caller_notices+=("wine-run.sh: $(restools_native_warning 2>&1)"); fi
if ((major < 6 || (major == 6 && minor < 6))); then
  run_notices+=("this kernel ($(uname -r)) lays no overlay over the prefix here (Linux 6.6 and later lay one on \
tmpfs), so the call copies it (some 640 MB, a second and more)")
fi
notices=("${caller_notices[@]}" "${run_notices[@]}")

# The caller's TMPDIR is a folder that the user cannot even enter; the run has a /tmp of its own instead.
expect "exit code" "$(status "$work/log" env TMPDIR="$work" \
  WINE_RUN_ENV="RESTOOLS_PROBE=a*b LANG=C.UTF-8 MEMORY_CGROUP=$memory_cgroup" \
  keyctl session - bash "$here/in-keyring.sh" "$work" "$leftover-key" "$secret" \
  "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh)" 0
# wine-run.sh adds DISPLAY and XAUTHORITY for its X server.
names=(DISPLAY HOME LANG MEMORY_CGROUP PATH RESTOOLS_PROBE ROOT_KEY ROOT_KEYRING WINEARCH WINEDEBUG WINEPREFIX
  XAUTHORITY)
expect "environment" "$(tr '\n' ' ' <"$work/out/names")" "${names[*]} "
run_folder=$(cat "$work/out/run-folder")
overlay=$(if ((major > 6 || (major == 6 && minor >= 6))); then echo overlay; fi)
emulator=$(if [[ $runs_32bit == qemu ]]; then echo registered; else echo none; fi)
# What the probe left in results/, a file a line: the file, what it tells, what it must hold (up to the last |).
while IFS='|' read -r file what wanted _; do
  expect "$what" "$(cat "$work/out/$file")" "$wanted"
done <<TABLE
probe|a word of WINE_RUN_ENV|a*b|
terminal|the caller's terminal|none|
descriptors|the program's descriptors|0 /dev/null 1 pipe 2 pipe |
owners|the owners of the processes it sees (uid 0 of its own user namespace: that user outside)|0 |
user-namespace|a user namespace|refused|
32-bit|a 32-bit program|runs|
beside|what it sees beside its run folder|$(basename "$run_folder") |
capabilities|the capabilities of the processes it sees|0000000000000000|
prefix-mount|its prefix (an overlay where tmpfs keeps its attributes, from Linux 6.6 on)|$overlay|
without-cookie|a client without the cookie|refused|
with-cookie|a client with the cookie|open|
found|what the first run found in place of each lock|nothing nothing |
qemu|the emulator where restools_32bit says $runs_32bit|$emulator|
TABLE
expect "the caller's commands run by the user" "$(grep "^caller's" "$work/log" || true)" ""
expect "privileges" "$(cat "$work/out/privileges")" \
  "CapInh: 0000000000000000 CapPrm: 0000000000000000 CapEff: 0000000000000000 CapBnd: 0000000000000000 CapAmb: 0000000000000000 NoNewPrivs: 1 "
expect "changing the run's binfmt_misc, a mount" "$(cat "$work/out/binfmt" "$work/out/mount")" $'refused\nrefused'
expect "the machine's binfmt_misc" "$(binfmt_table)" "$binfmt_before"
expect "limits: processes, address space, file size" "$(cat "$work/out/limits")" \
  "${restools_policy[file_size]} ${restools_policy[processes]} ${restools_policy[address_space]} "
expect "the run folder" "$run_folder" "${restools_policy[run_mount]}"
expect "the prefix that every run shows, and its own prefix and HOME" \
  "$(cat "$work/out/shown-prefix" "$work/out/own-prefix")" $'refused\nwritten'
# tmpfs keeps an overlay's attributes in a user namespace from Linux 6.6 on; before, the run copies the prefix.
expect "a copy of the prefix, said" "$(grep -c "so the call copies it" "$work/log" || true)" \
  "$(if ((major > 6 || (major == 6 && minor >= 6))); then echo 0; else echo 1; fi)"
expect "a process that it left behind" "$(pgrep -f -a -- "$leftover" || true)" ""
expect "shared memory, queues, semaphores and /dev/shm files left" "$(ipc_left)" "$ipc_before"
expect "what came back" "$(cd "$work/out" && find . -mindepth 1 -printf '%y %P\n' | sort | tr '\n' ' ')" \
  "f 32-bit f beside f binfmt f calls f capabilities f descriptors f found f inodes f keyring f limits f locks \
f memory f mount f names f own-prefix f owners f prefix-mount f privileges f probe f qemu f run-folder \
f shown-prefix f terminal f terminals f user-namespace f with-cookie f without-cookie "
expect "what the run left behind, with a read-only folder left in the run folder" "$(left_by_runs)" ""
expect "root's session keyring, from the run" "$(cat "$work/out/keyring")" "root's session keyring: out of reach
root's key by name: out of reach
root's secret: out of reach
revoking root's key: refused
a key added to root's keyring: refused
a key added to its session keyring: refused"
expect "root's key afterwards" "$(cat "$work/secret")" "$secret"
expect "the keys in root's session keyring afterwards" "$(cat "$work/keys")" "$(cat "$work/key" || echo none)"
expect "system calls" "$(cat "$work/out/calls")" "personality's query: works
personality(ADDR_NO_RANDOMIZE): refused
perf_event_open: refused
keyctl: refused
add_key: refused
io_uring_setup: refused
userfaultfd: refused
socket(AF_VSOCK): refused
socketpair(AF_VSOCK): refused
socketpair(AF_INET): refused
socketpair(AF_UNIX): allowed
ptrace of its child: works
a 32-bit call (int 0x80): $(if [[ $runs_32bit == qemu ]]; then echo refused; else echo ran; fi)"
expect "pseudo-terminals opened, of 100" "$(cat "$work/out/terminals")" $'/dev/ptmx 0\n/dev/pts/ptmx 0'
# Below 1,000,000 where it may write, none where it only finds mount points.
inodes=$(while read -r place made; do
  if [[ $place == /tmp || $place == /dev/shm || $place == /run/wine ]] && ((made < 1000000)); then made=bounded; fi
  echo "$place $made"
done <"$work/out/inodes" | tr '\n' ' ')
expect "empty files made in each place" "$inodes" \
  "/tmp bounded /dev/shm bounded /run/wine bounded /run 0 /home 0 /var/lib/restools 0 /dev 0 "
if [[ $memory_cgroup == yes ]]; then
  read -r completed _ <"$work/out/memory" || completed=''
  expect "two processes of 2.5 GiB at once: those that completed" \
    "$(if [[ $completed == [01] ]]; then echo "not both"; else echo "$completed"; fi)" "not both"
else
  expect "memory, where no cgroup bounds it in all" "$(cat "$work/out/memory")" "not tried"
  echo "wine-run-test.sh: the run's memory bound was not tried: $memory_notice"
fi

# What the run before put in place of each lock that a run of this prefix might take (the first, FIFOs, then
# the one after, folders): the run after each finds nothing there and passes, well within a limit of 120 s,
# which a run that waited for a lock would reach.
planted=$work/out
for kind in fifo directory; do
  expect "a $kind in place of each lock" "$(cat "$planted/locks")" "$kind $kind "
  expect "a run after a $kind in place of each lock" "$("$wine_run" --seconds 120 \
    --folder "$work/in" --results "$work/after-$kind" --bash probe.sh locks >"$work/after-$kind.log" 2>&1 &&
    echo 0 || echo $?)" 0
  expect "what the run after a $kind found in its place" "$(cat "$work/after-$kind/found")" "nothing nothing "
  planted=$work/after-$kind
done

# A run that fills its prefix, HOME and run folder as far as it may leaves room for the next run.
"$wine_run" --folder "$work/in" --bash probe.sh fill >"$work/fill.log" 2>&1 || true
expect "a fill of the prefix, HOME and run folder, until writes failed" \
  "$(grep -c '^filled .*until a write failed;.*until a write failed$' "$work/fill.log")" 3
expect "a fill of the run folder: the files it took, within its bound" "$(within_run_files "$(sed -n \
  "s|^filled ${restools_policy[run_mount]}/fill: .*; \([0-9]*\) empty files, .*|\1|p" "$work/fill.log")")" yes
expect "a run after a run that filled its own" "$("$wine_run" --folder "$work/in" --bash probe.sh pass \
  >"$work/other.log" 2>&1 && echo 0 || echo $?)" 0

# QEMU: registered in the run's own binfmt_misc wherever the kernel lets a sandbox do so (restools_32bit, which
# asks the kernel as a run's first stage does), natively run 32-bit programs elsewhere.
root_fs=$(bash "$(dirname "$wine_run")/wine-root.sh" --print-path)
# No program of that root keeps a file capability, which it would gain when started outside a run.
expect "files of the Wine root with a capability" \
  "$(/usr/sbin/getcap -r "$root_fs" 2>&1 || echo "getcap failed")" ""

# A fork bomb fails inside the run; meanwhile root starts a process, and then lets the run end.
rm -rf "$work/out"
"$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh bomb \
  >"$work/bomb.log" 2>&1 &
bomb=$!
if held=$(find_process "bomb-$$" 120 -x); then
  expect "a process that root starts during the bomb" "$(/bin/echo started)" started
  kill -USR1 "$held"
fi
bomb_status=0
wait "$bomb" || bomb_status=$?
expect "the bomb's run" "$bomb_status" 0
outcome='' started=''
read -r outcome started <"$work/out/bomb" || true
[[ $started =~ ^[0-9]+$ ]] || started=${restools_policy[processes]}
expect "the bomb" "$outcome $((started < restools_policy[processes]))" "refused 1"

# Killed: the caller's process group with SIGINT as Ctrl-C sends it, or with SIGKILL. The caller leads a
# process group of its own, with SIGINT as it is by default (a script's background job ignores it). The run
# killed with SIGKILL had filled its run folder and made a read-only folder in it: nothing of it may be left
# behind. A run of outlive.py is killed once it has said what it did to the parent-death signal of the sandbox's
# pid 1.
for killed in "INT sleep" "KILL sleep" "INT outlive" "KILL outlive"; do
  read -r signal probe <<<"$killed"
  name=$probe-$signal
  words=(sleep "$signal")
  [[ $probe == sleep ]] || words=(outlive keep "$name")
  setsid env --default-signal=INT "$wine_run" --folder "$work/in" --bash probe.sh \
    "${words[@]}" >"$work/$name.log" 2>&1 &
  caller=$!
  gone=unknown
  if found=$(find_process "$leftover-$name" 120 -f); then
    [[ $name != sleep-KILL ]] || killed_taken=$(ps -o args= -p "$found" | awk '{ print $2 }')
    namespace=$(readlink "/proc/$found/ns/pid")
    if [[ $probe == outlive ]]; then
      said=''
      for _ in $(seq 600); do
        said=$(sed -n "s/^$leftover-$name: pid 1's parent-death signal //p" "$work/$name.log")
        [[ -z $said ]] || break
        sleep 0.1
      done
      expect "killed with SIG$signal: what outlive.py did" "$said" "$(outlive_expected)"
    fi
    kill -"$signal" -- -"$caller"
    gone=$(left_in_namespace "$namespace")
  fi
  expect "killed with SIG$signal ($probe): what still runs after 10 s" "$gone" ""
  wait "$caller" || true
done
expect "the files that the run killed with SIGKILL took in its run folder, within its bound" \
  "$(within_run_files "$killed_taken")" yes
expect "what the runs killed left behind" "$(left_by_runs)" ""

# A flood, with escape sequences first: only visible text, cut at 16 MiB.
expect "a flood" "$("$wine_run" --folder "$work/in" --bash probe.sh flood \
  >"$work/flood.log" 2>&1 && echo 0 || echo $?)" 0
expect "a flood: what is said of this machine first" "$(head -n "${#notices[@]}" "$work/flood.log")" \
  "$(if ((${#notices[@]})); then printf '%s\n' "${notices[@]}"; fi)"
# wine-run.sh's own notices lie outside the run's bound.
expect "a flood: the size" "$(($(stat -c %s "$work/flood.log") - \
  $(if ((${#caller_notices[@]})); then printf '%s\n' "${caller_notices[@]}"; fi | wc -c) <= \
  restools_policy[text_bytes] + 100))" 1
expect "a flood: the message" "$(grep -c "^\[the rest was cut: more than ${restools_policy[text_bytes]} bytes\]$" \
  "$work/flood.log")" 1
expect "escape sequences" "$(sed -n "$((${#notices[@]} + 1))p" "$work/flood.log")" \
  'escapes: ^[]0;title^G ^[[31mred^[[0m ^[]52;c;cm0gLXJmIH4=^G'
expect "control characters" "$(LC_ALL=C grep -c $'[\x01-\x08\x0b-\x1f\x7f]' "$work/flood.log" || true)" 0

# Two runs at once: neither sees anything of the other. Root lets them go on once both wait (the probe that waits
# is the parent of the process that says so), each with a file of its own in its run folder. Each sees its own run
# folder, alone, at the same place.
declare -A apart
for name in one:two two:one; do
  "$wine_run" --folder "$work/in" --results "$work/apart-${name%:*}" --bash probe.sh apart "${name%:*}" "${name#*:}" \
    >"$work/${name%:*}.log" 2>&1 &
  apart[${name%:*}]=$!
done
waiting=()
for name in one two; do waiting+=("$(find_process "ready-$leftover-$name" 600 -f || true)"); done
for ready in "${waiting[@]}"; do
  [[ -z $ready ]] || kill -USR1 $(($(ps -o ppid= -p "$ready"))) || true
done
for name in one two; do
  apart_status=0
  wait "${apart[$name]}" || apart_status=$?
  expect "run $name at once" "$apart_status" 0
  out=$work/apart-$name
  expect "run $name: its shared memory" "$(cat "$out/segments")" 1
  expect "run $name: /dev/shm" "$(cat "$out/shm")" "$leftover-$name"
  expect "run $name: beside its run folder" "$(cat "$out/beside")" "$(basename "${restools_policy[run_mount]}")"
  expect "run $name: the other run's file in the run folder" "$(cat "$out/other-run-folder")" "out of sight"
  expect "run $name: the X sockets" "$(cat "$out/x-sockets")" "$(cat "$out/own-x-sockets")"
  expect "run $name: the other run's processes" "$(cat "$out/other-processes")" ""
done
expect "both runs waited together" "$(printf '%s\n' "${waiting[@]}" | grep -c . || true)" 2
expect "shared memory and /dev/shm files left by runs at once" "$(ipc_left)" "$ipc_before"

# Past a limit, or a file that cannot be read: the run fails naming it, and nothing comes back. The name that it
# says, chosen by the program, reaches the caller's terminal as printable characters and nothing else.
for limit in "many:more than 1000 files" "big:more than 64 MiB" "unreadable:could not be read"; do
  rm -rf "$work/out"
  expect "$limit" "$(status "$work/$limit.log" env \
    "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh "${limit%%:*}")" 1
  expect "$limit: the message" "$(grep -c "${limit#*:}" "$work/$limit.log")" 1
  expect "$limit: what came back" "$(find "$work/out" -mindepth 1)" ""
  expect "$limit: lines with other than printable characters, but the terminal's line ends" \
    "$(tr -d '\r' <"$work/$limit.log" | LC_ALL=C grep -c $'[^\t\x20-\x7e]' || true)" 0
done

# The time limit: the run is killed, and says so.
expect "past the time limit" "$(timeout -s KILL 60 "$wine_run" --seconds 5 \
  --folder "$work/in" --bash probe.sh sleep limit >"$work/limit.log" 2>&1 && echo 0 || echo $?)" 137
expect "past the time limit: the message" "$(grep -c "its time limit is 5 s" "$work/limit.log")" 1
# A failed run ends without a complaint of bash's.
expect "past the time limit: errors of wine-run.sh's shell" "$(grep -c "wine-run.sh: line [0-9]*:" "$work/limit.log")" 0

# A program that clears the parent-death signal of the sandbox's pid 1 through ptrace (outlive.py), as any program
# of a run may, and sleeps past the time limit: holding root's pipes, or letting go of them (pid 1's too) and
# ending every other process of the run. Both runs at once. Each ends at its limit all the same: wine-run.sh
# returns saying so, and nothing is left of the run's PID namespace.
declare -A outliving namespaces
for how in keep alone; do
  timeout 120 "$wine_run" --seconds 15 --folder "$work/in" --bash probe.sh outlive "$how" \
    "outlive-$how" >"$work/outlive-$how.log" 2>&1 &
  outliving[$how]=$!
done
for how in keep alone; do
  namespaces[$how]=''
  if found=$(find_process "$leftover-outlive-$how" 120 -f); then namespaces[$how]=$(readlink "/proc/$found/ns/pid"); fi
done
for how in keep alone; do
  namespace=${namespaces[$how]} gone=unknown outlive_status=0
  wait "${outliving[$how]}" || outlive_status=$?
  expect "pid 1's parent-death signal cleared ($how): past the time limit" "$outlive_status" 137
  expect "pid 1's parent-death signal cleared ($how): the message" \
    "$(grep -c "its time limit is 15 s" "$work/outlive-$how.log")" 1
  expect "pid 1's parent-death signal cleared ($how): what the program did" \
    "$(sed -n "s/^$leftover-outlive-$how: pid 1's parent-death signal //p" "$work/outlive-$how.log")" \
    "$(outlive_expected)"
  if [[ -n $namespace ]]; then gone=$(left_in_namespace "$namespace"); fi
  expect "pid 1's parent-death signal cleared ($how): what still runs 10 s after the run" "$gone" ""
done

# Refused before anything runs.
expect "an existing results folder" "$(status "$work/exists.log" env \
  "$wine_run" --folder "$work/in" --results "$work/out" --bash probe.sh) $(tr -d '\r' <"$work/exists.log")" \
  "2 wine-run.sh: --results needs a folder that does not exist yet, in one that does: $work/out"
for words in "RESTOOLS_PROBE=1 rm:WINE_RUN_ENV word 'rm' is not NAME=VALUE" \
  $'RESTOOLS_PROBE=1\nrm -rf /:WINE_RUN_ENV holds a line break'; do
  expect "WINE_RUN_ENV ${words%%:*}" "$(status "$work/refused.log" env WINE_RUN_ENV="${words%%:*}" \
    "$wine_run" --folder "$work/in" --bash probe.sh) $(tr -d '\r' <"$work/refused.log")" \
    "2 wine-run.sh: ${words#*:}"
done
expect "a time limit of 0" "$(status "$work/zero.log" env \
  "$wine_run" --seconds 0 --folder "$work/in" --bash probe.sh) $(tr -d '\r' <"$work/zero.log")" \
  "2 wine-run.sh: --seconds needs a positive whole number, not '0'"
# A folder for WINE_RUN_BIND named otherwise than as it is, which would show the run more than it names (a bind is
# no recursive read-only view: the shown prefixes would be writable); and a view itself, which the sandbox refuses.
for bind in "${restools_policy[run_mount]%/*}/." "/${restools_policy[run_mount]}"; do
  expect "WINE_RUN_BIND $bind" "$(status "$work/refused.log" env WINE_RUN_BIND="$bind" \
    "$wine_run" --folder "$work/in" --bash probe.sh) $(tr -d '\r' <"$work/refused.log")" \
    "2 wine-run.sh: WINE_RUN_BIND is not the absolute path of a folder as it is, normalised and through no \
symbolic link: $bind"
done
bind=${restools_policy[run_mount]%/*}
expect "WINE_RUN_BIND $bind" "$(status "$work/refused.log" env WINE_RUN_BIND="$bind" \
  "$wine_run" --folder "$work/in" --bash probe.sh) $(grep -c "^as_user: $bind is not a folder in /run or $bind" \
  "$work/refused.log")" "2 1"

# A run that makes the prefix of another version (a copy of the machinery whose prefix-setup.sh makes an empty one)
# first removes those of other versions that no run holds, with their locks. Of two made here, named as such a
# prefix is, the one that no run holds goes and the one whose lock a run holds stays; so does this version's, whose
# lock the test holds as a run does.
other_version=$wrappers/harness
cp -R "$(dirname "$wine_run")" "$other_version"
echo ': an empty prefix' >"$other_version/sandboxed/prefix-setup.sh"
new=$(restools_harness=$other_version shown_prefix)
unused=base.$(printf '%016x' $$) held=base.$(printf '%016x' $((1 << 40 | $$)))
as_user --bind "$prefixes" mkdir -- "$prefixes/$unused" "$prefixes/$held"
: >>"$prefixes.$unused.lock"
exec {holding}>>"$prefixes.$held.lock" {mine}>>"$prefixes.$(shown_prefix).lock"
flock -s "$holding"
flock -s "$mine"
expect "a run of another version" "$("$other_version/wine-run.sh" --folder "$work/in" --bash probe.sh pass \
  >"$work/other-version.log" 2>&1 && echo 0 || echo $?)" 0
expect "after it: its prefix, this version's, another that no run holds and its lock, another that a run holds" \
  "$(for folder in "$prefixes/$new" "$prefixes/$(shown_prefix)" "$prefixes/$unused" "$prefixes.$unused.lock" \
    "$prefixes/$held"; do
    if [[ -e $folder ]]; then echo there; else echo gone; fi
  done | tr '\n' ' ')" "there there gone gone there "
exec {holding}>&- {mine}>&-
remove_as_user "$prefixes" "$prefixes/$held" "$prefixes/$new"
rm -f -- "$prefixes.$held.lock" "$prefixes.$unused.lock" "$prefixes.$new.lock"

if ((failures)); then
  cat "$work/log"
  exit 1
fi
echo "wine-run.sh: environment, terminal, descriptors, privileges, limits, namespaces, processes, keyrings," \
  "system calls, X cookie, output, results, prefixes and run folders as promised"
