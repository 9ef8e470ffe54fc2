"""The sandbox of every command that root runs as the user of the Windows programs, declared once: a policy (the
call's folders, its Wine prefix, its time limit, how 32-bit programs run here, the figures in ./policy) becomes one
command line of bubblewrap and the tools around it, and this program runs that line, keeps its output within
bounds and ends with it. restools.sh's as_user is how the scripts call it:

    sandbox.py --root DIR --runs-32bit qemu|native [--cgroup DIR]... [--input] [--text] [--seconds N] [--bind DIR]...
               [--prefix DIR | --make-prefix DIR] [--hand FILE]... COMMAND [ARGUMENTS...]

--root is the Wine root, the sandbox's `/`; --runs-32bit says how 32-bit programs run (restools.sh's restools_32bit);
each --cgroup is a cgroup of the call's own (restools.sh's restools_cgroups) that COMMAND joins before it starts
and that is removed when it ends. --bind shows a folder of the machine, read and write, at its own path (in /run
or /var/lib/restools, named as it is); --prefix shows a Wine prefix made before, read-only beneath one of the
call's own at /run/wine/prefix, --make-prefix the folder itself, read and write; --hand puts a copy of FILE,
read-only, at /run/restools/NAME, for COMMAND to run (the files never need to be in the user's reach). --input
gives COMMAND this program's standard input through a pipe; --text sends standard output and error together as
visible text.
Its exit code is COMMAND's (128 and the signal's number when a signal ended it). docs/harness.md lists each
promise and the flag that keeps it.
"""
import errno
import fcntl
import os
import selectors
import signal
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The policy's key of the system call filter, by how 32-bit programs run: refusing the 32-bit ABI where they run
# under QEMU.
FILTER_KEYS = {'qemu': 'syscall_filter', 'native': 'syscall_filter_i386'}
# The views: folders of the machine of which a call sees only the folders it binds, each over a small tmpfs that
# holds their mount points, read-only once they are bound.
VIEWS = ('/run', '/var/lib/restools')
# Where set-up makes the roots.
ROOTS = '/var/lib/restools'
HANDED = '/run/restools'
FIRST_STAGE = os.path.join(HERE, 'first-stage.sh')


class Refused(Exception):
    """A call that is not made: the message says why."""


def read_policy(path=os.path.join(HERE, 'policy')):
    """The figures of ./policy: a name and a value a line; a value of digits is a number."""
    policy = {}
    with open(path, encoding='utf-8') as lines:
        for line in lines:
            words = line.split('#', 1)[0].split()
            if words:
                name, value = words
                policy[name] = int(value) if value.isdigit() else value
    return policy


class Call:
    """What a call is given. Folders are absolute paths of the machine; handed files are read by root."""

    def __init__(self, command, root, runs_32bit, seconds, binds=(), prefix='', make_prefix=False, handed=()):
        self.command, self.root, self.runs_32bit, self.seconds = tuple(command), root, runs_32bit, seconds
        self.binds, self.prefix, self.make_prefix, self.handed = tuple(binds), prefix, make_prefix, tuple(handed)

    @property
    def prefix_mode(self):
        if not self.prefix:
            return 'none'
        return 'make' if self.make_prefix else 'show'


def check(call, policy, views=VIEWS, roots=ROOTS):
    """Refuses a call that no sandbox should be made for. views are the folders that hold those a call may be
    shown, roots the one that holds the Wine root (the tests give folders of their own)."""
    if call.seconds <= 0:
        raise Refused(f"--seconds needs a positive whole number, not '{call.seconds}'")
    if call.runs_32bit not in FILTER_KEYS:
        raise Refused(f"how 32-bit programs run is qemu or native, not '{call.runs_32bit}'")
    if not call.command:
        raise Refused('no command to run')
    check_folder(call.root, (roots,))
    for folder in call.binds + ((call.prefix,) if call.prefix else ()):
        check_folder(folder, views)
    names = [os.path.basename(path) for path in call.handed]
    if len(set(names)) != len(names) or 'first-stage.sh' in names:
        raise Refused('handed files need names of their own')
    if not os.path.isfile(policy[FILTER_KEYS[call.runs_32bit]]):
        raise Refused(f'{policy[FILTER_KEYS[call.runs_32bit]]} is missing: run scripts/setup.sh')


def check_folder(path, views):
    """Refuses a folder unless it is one inside one of views, named as it is: absolute, normalised, through no
    symbolic link, so that a name that reads as inside a view does not lead bubblewrap elsewhere."""
    if not path.startswith('/') or path.startswith('//') or os.path.normpath(path) != path:
        raise Refused(f"'{path}' is not a normalised absolute path")
    if not any(path.startswith(view + '/') for view in views):
        raise Refused(f'{path} is not a folder in {" or ".join(views)}')
    on_the_way = '/'
    for name in path.split('/')[1:]:
        on_the_way = os.path.join(on_the_way, name)
        try:
            mode = os.lstat(on_the_way).st_mode
        except OSError:
            mode = 0
        if stat.S_ISLNK(mode):
            raise Refused(f'{path} goes through the symbolic link {on_the_way}')
    if not stat.S_ISDIR(mode):
        raise Refused(f'{path} is not a folder')


def command_line(call, policy, fds):
    """The whole command line of a call. fds maps what is handed in by descriptor to the descriptor's number:
    'filter', 'first-stage.sh' and the name of each handed file."""
    wine_bounds = f"size={policy['wine_size']},nr_inodes={policy['wine_files']}"
    line = [
        # An empty environment; the caller's end ends it; its time limit.
        'env', '-i', 'PATH=/usr/bin:/bin',
        'setpriv', '--pdeathsig', 'KILL', '--',
        'timeout', '--foreground', '-s', 'KILL', str(call.seconds),
        'prlimit', f"--nproc={policy['all_processes']}", f"--as={policy['address_space']}",
        f"--fsize={policy['file_size']}", '--',
        # The user, with its own groups, no capability and no new privileges; and bubblewrap ended with timeout
        # (whose fork cleared the signal above, and the change of user would clear it too).
        'setpriv', f"--reuid={policy['user']}", f"--regid={policy['user']}", '--init-groups', '--no-new-privs',
        '--pdeathsig', 'KILL', '--',
        'bwrap', '--seccomp', str(fds['filter']), '--die-with-parent', '--new-session', '--unshare-all',
        '--unshare-user', '--as-pid-1', '--uid', '0', '--gid', '0', '--disable-userns', '--cap-drop', 'ALL',
        '--cap-add', 'CAP_SYS_ADMIN', '--cap-add', 'CAP_SETPCAP', '--cap-add', 'CAP_DAC_OVERRIDE',
        # The view: the Wine root read-only, a /proc and a /dev of its own, no pseudo-terminal.
        '--ro-bind', call.root, '/', '--proc', '/proc', '--dev', '/dev', '--tmpfs', '/dev/pts',
        '--remount-ro', '/dev/pts', '--remount-ro', '/dev',
    ]
    for view in VIEWS:
        line += ['--size', str(policy['views_size']), '--tmpfs', view]
    for folder in call.binds:
        line += ['--bind', folder, folder]
    if call.prefix:
        line += ['--bind' if call.make_prefix else '--ro-bind', call.prefix, '/run/wine-lower', '--dir', '/run/wine']
    for name in ['first-stage.sh'] + [os.path.basename(path) for path in call.handed]:
        line += ['--ro-bind-data', str(fds[name]), f'{HANDED}/{name}']
    line += ['--chdir', '/']
    for view in VIEWS:
        line += ['--remount-ro', view]
    line += [
        '--', 'unshare', '--mount', '--', 'bash', f'{HANDED}/first-stage.sh', call.runs_32bit,
        f"size={policy['tmp_size']},nr_inodes={policy['tmp_files']}",
        f"size={policy['shm_size']},nr_inodes={policy['shm_files']}", call.prefix_mode, wine_bounds,
        'prlimit', f"--nproc={policy['processes']}", '--', *call.command,
    ]
    return line


# What cat -v shows for each byte: itself when printable, or tab and newline; ^X for a control character, ^? for
# delete, M- and the same for each byte above 127.
def _shown(byte):
    prefix = b'M-' if byte >= 128 else b''
    byte &= 127
    if byte == 127:
        return prefix + b'^?'
    if byte < 32 and (prefix or byte not in (9, 10)):
        return prefix + b'^' + bytes([byte + 64])
    return prefix + bytes([byte])


_PLAIN = bytes([9, 10, *range(32, 127)])
# The same as four tables for bytes.translate, one for each byte of a form (one to four bytes long), NUL past its
# end: a NUL is never shown as itself, so what is NUL afterwards is padding.
_COLUMNS = [bytes(_shown(byte).ljust(4, b'\0')[column] for byte in range(256)) for column in range(4)]


def visible(data):
    """data as cat -v shows it, at the cost of a few passes of bytes.translate: no call per byte."""
    if not data.translate(None, _PLAIN):
        return data
    shown = bytearray(4 * len(data))
    for column, table in enumerate(_COLUMNS):
        shown[column::4] = data.translate(table)
    return bytes(shown.translate(None, b'\0'))


class VisibleText:
    """Writes what it is fed to a descriptor as cat -v shows it, carriage returns dropped, at most `most` bytes of
    that; past them a line says that the rest was cut, and the rest is dropped as it comes, unconverted."""

    def __init__(self, fd, most):
        self.fd, self.most, self.left, self.cut = fd, most, most, False

    def feed(self, data):
        if self.cut:
            return
        data = data.translate(None, b'\r')
        # Each byte is shown as one or more: those past the room left need no showing.
        head = data[:self.left]
        shown = visible(head)
        taken = shown[:self.left]
        write_all(self.fd, taken)
        self.left -= len(taken)
        if len(shown) > len(taken) or len(data) > len(head):
            self.cut = True
            write_all(self.fd, f'\n[the rest was cut: more than {self.most} bytes]\n'.encode())


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def memory_file(path):
    """A sealed copy of a file in memory, read from its start: what bubblewrap copies into the sandbox."""
    with open(path, 'rb') as source:
        data = source.read()
    fd = os.memfd_create(os.path.basename(path), os.MFD_ALLOW_SEALING | os.MFD_CLOEXEC)
    write_all(fd, data)
    fcntl.fcntl(fd, fcntl.F_ADD_SEALS, fcntl.F_SEAL_WRITE | fcntl.F_SEAL_GROW | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_SEAL)
    os.lseek(fd, 0, os.SEEK_SET)
    return fd


def run(call, policy, cgroups, with_input, text):
    """Runs the call: COMMAND's standard output passed on as it is (or with --text as visible text, standard error
    with it), its standard error as visible text; returns its exit code.

    Root ends the call itself once the first process of its chain (env, then timeout) has gone, whatever ended it
    (the time limit, the command's end), and whatever the call did to the sandbox's pid 1: any process of the call
    may clear pid 1's parent-death signal through ptrace, the signal by which bubblewrap's --die-with-parent ends
    the sandbox with bubblewrap. Everything left in the call's cgroups is killed then; a reaper does it when this
    process is killed first (end_cgroups, start_reaper). Where the machine gives the call no cgroup, this process,
    a child subreaper, kills the sandbox's pid 1 when bubblewrap has left it an orphan, and with it the whole PID
    namespace; there, if this process is killed too, only pid 1's parent-death signal ends the sandbox. What still
    holds a pipe then has end_seconds more before the pipe is closed."""
    seconds = policy['end_seconds']
    end_abandoned(cgroups, seconds)
    fds = {'filter': os.open(policy[FILTER_KEYS[call.runs_32bit]], os.O_RDONLY)}
    for path in (FIRST_STAGE, *call.handed):
        fds[os.path.basename(path)] = memory_file(path)
    line = command_line(call, policy, fds)
    # A session keyring of this process's own, empty, which the call inherits: keyctl new_session gives it to
    # its parent, this process (single-threaded, as the kernel asks).
    subprocess.run(['keyctl', 'new_session'], stdout=subprocess.DEVNULL, check=True)

    def join_cgroups():
        for group in cgroups:
            with open(os.path.join(group, 'cgroup.procs'), 'w', encoding='ascii') as procs:
                procs.write(str(os.getpid()))

    feeder = None
    stdin = subprocess.DEVNULL
    if with_input:
        # A pipe of root's that cat fills from this program's standard input.
        feeder = subprocess.Popen(['cat'], stdout=subprocess.PIPE, cwd='/')
        stdin = feeder.stdout
    out_read, out_write = os.pipe()
    err_read, err_write = (out_read, out_write) if text else os.pipe()
    if cgroups:
        reaper, reaper_input = start_reaper(cgroups)
    else:
        become_subreaper()
    try:
        process = subprocess.Popen(line, stdin=stdin, stdout=out_write, stderr=err_write, cwd='/', env={},
                                   pass_fds=list(fds.values()), preexec_fn=join_cgroups)
    except subprocess.SubprocessError:
        print(f'as_user: the call could not join its cgroups {" ".join(cgroups)}', file=sys.stderr)
        end_cgroups(cgroups, seconds)
        reaper.kill()
        reaper.wait()
        return 1
    finally:
        for fd in {out_write, err_write, *fds.values()}:
            os.close(fd)
        if feeder:
            feeder.stdout.close()
    spared = {process.pid, feeder.pid if feeder else 0}

    def end():
        if cgroups:
            end_cgroups(cgroups, seconds)
        else:
            end_orphans(spared, seconds)

    if text:
        readers = {out_read: VisibleText(1, policy['text_bytes'])}
    else:
        readers = {out_read: None, err_read: VisibleText(2, policy['error_bytes'])}
    top = os.pidfd_open(process.pid)
    if not pump(readers, top, end, seconds):
        process.wait()
        end()
    os.close(top)
    status = process.wait()
    if feeder:
        # Whatever is left of the input has no reader now.
        feeder.kill()
        feeder.wait()
    if cgroups:
        reaper.kill()
        reaper.wait()
        os.close(reaper_input)
    return 128 - status if status < 0 else status


def remove_cgroups(cgroups):
    # Of a call refused before anything joined them.
    for group in cgroups:
        try:
            os.rmdir(group)
        except OSError:
            pass


def end_cgroups(cgroups, seconds):
    """Ends every process in the cgroups and removes them, as systemd stops a unit (KillMode=control-group): a
    cgroup that cannot be removed holds processes, which get cgroup.kill where the kernel has it (v2, Linux 5.14
    and later), and SIGKILL each that cgroup.procs lists, again until it can be removed (no freezer bounds a call's
    v1 hierarchies; its pids bound keeps a race with fork short). At most `seconds`; a cgroup still busy then is
    left for a later call."""
    deadline = time.monotonic() + seconds
    for group in cgroups:
        killed = False
        while True:
            try:
                os.rmdir(group)
                break
            except FileNotFoundError:
                break
            except OSError as error:
                if error.errno != errno.EBUSY:
                    print(f'as_user: {group} could not be removed: {error.strerror}', file=sys.stderr)
                    break
            if time.monotonic() > deadline:
                print(f'as_user: the processes in {group} did not end within {seconds} s', file=sys.stderr)
                break
            if not killed:
                kill_all(group)
                killed = True
            kill_listed(group)
            time.sleep(0.01)


def kill_all(group):
    """cgroup.kill, where the kernel has it."""
    try:
        kill = os.open(os.path.join(group, 'cgroup.kill'), os.O_WRONLY)
    except FileNotFoundError:
        return
    try:
        os.write(kill, b'1')
    finally:
        os.close(kill)


def listed(group):
    """The processes that a cgroup lists; none when it is gone."""
    try:
        with open(os.path.join(group, 'cgroup.procs'), encoding='ascii') as procs:
            return [int(pid) for pid in procs.read().split()]
    except FileNotFoundError:
        return []


def kill_listed(group):
    """Sends SIGKILL to each process that a cgroup lists, through a pidfd opened before the list is read again, so
    that a number that its process gave up, and that a process elsewhere took, is spared. A few hundred descriptors
    at a time."""
    pids = listed(group)
    for start in range(0, len(pids), 256):
        handles = {}
        for pid in pids[start:start + 256]:
            try:
                handles[pid] = os.pidfd_open(pid)
            except ProcessLookupError:
                pass
        still = set(listed(group))
        for pid, handle in handles.items():
            try:
                if pid in still:
                    signal.pidfd_send_signal(handle, signal.SIGKILL)
            except ProcessLookupError:
                pass
            finally:
                os.close(handle)


def end_abandoned(cgroups, seconds):
    """Ends and removes the cgroups beside the call's own that earlier calls left: each is named after its
    launcher's PID namespace and its number there (restools.sh's as_user), and one whose launcher is gone was
    killed, and its reaper with it. One of another PID namespace (a container's, CI's) is left to that namespace:
    its number means nothing here."""
    namespace = str(os.stat('/proc/self/ns/pid').st_ino)
    for parent in {os.path.dirname(group) for group in cgroups}:
        for entry in os.listdir(parent):
            owner, _, pid = entry.removeprefix('restools.').partition('.')
            if (entry.startswith('restools.') and owner == namespace and pid.isascii() and pid.isdigit()
                    and not os.path.exists(f'/proc/{pid}')):
                end_cgroups([os.path.join(parent, entry)], seconds)


def start_reaper(cgroups):
    """Starts the process that ends the call's cgroups when this one is gone without having ended them (killed, with
    its caller or by SIGKILL): xargs, in a session of its own, which a signal to the caller's process group spares,
    reads their folders from a pipe that only this process holds open, and once that ends, runs this program with
    --end-cgroups and them. Returns it and the pipe; this process kills it once it has ended them itself."""
    read, write = os.pipe()
    reaper = subprocess.Popen(['xargs', '-0', sys.executable, '-I', '-S', os.path.abspath(__file__), '--end-cgroups'],
                              stdin=read, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd='/',
                              start_new_session=True)
    os.close(read)
    write_all(write, b''.join(os.fsencode(group) + b'\0' for group in cgroups))
    return reaper, write


def become_subreaper():
    """Makes this process the one that the call's orphans go to (PR_SET_CHILD_SUBREAPER): the sandbox's pid 1 when
    bubblewrap is gone."""
    import ctypes  # only where a call has no cgroup
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(36, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), 'prctl(PR_SET_CHILD_SUBREAPER) failed')


def end_orphans(spared, seconds):
    """Kills and reaps this process's children but those spared, until it has no other: the sandbox's pid 1 when
    bubblewrap left it an orphan, and with it the whole of its PID namespace. Each is a child not yet reaped, so
    its number is still its own. At most `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        children = set(children_of(os.getpid())) - spared
        if not children:
            return
        if time.monotonic() > deadline:
            print(f'as_user: the processes {" ".join(map(str, children))} did not end within {seconds} s',
                  file=sys.stderr)
            return
        for pid in children:
            os.kill(pid, signal.SIGKILL)
        for pid in children:
            os.waitpid(pid, os.WNOHANG)
        time.sleep(0.01)


def children_of(parent):
    """The processes whose parent is `parent`, from /proc."""
    children = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat', 'rb') as stat:
                fields = stat.read().rsplit(b')', 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[1]) == parent:
            children.append(int(entry))
    return children


def options_cgroups(arguments):
    """The --cgroup folders among the options before COMMAND, however the rest of them reads."""
    groups = []
    while len(arguments) > 1 and arguments[0].startswith('--'):
        if arguments[0] in ('--input', '--text'):
            arguments = arguments[1:]
            continue
        if arguments[0] == '--cgroup':
            groups.append(arguments[1])
        arguments = arguments[2:]
    return groups


def pump(readers, top, end, seconds):
    """Empties each pipe until its writers are gone: into a VisibleText, or (None) onto standard output as it is,
    until that is closed, when the pipe is closed too, so that its writer learns it. Once the process of the pidfd
    `top` has ended, end() ends the rest of the call, and a pipe still open `seconds` later is closed. Returns
    whether it saw `top` end."""
    selector = selectors.DefaultSelector()
    for fd, text in readers.items():
        selector.register(fd, selectors.EVENT_READ, text)
    selector.register(top, selectors.EVENT_READ)
    pipes, deadline = set(readers), None
    while pipes:
        events = selector.select(None if deadline is None else max(0.0, deadline - time.monotonic()))
        if not events:
            break
        for key, _ in events:
            if key.fd == top:
                selector.unregister(top)
                end()
                deadline = time.monotonic() + seconds
                continue
            data = os.read(key.fd, 1 << 16)
            if data and key.data:
                key.data.feed(data)
            elif data:
                try:
                    write_all(1, data)
                except BrokenPipeError:
                    data = b''
            if not data:
                selector.unregister(key.fd)
                os.close(key.fd)
                pipes.discard(key.fd)
    for fd in pipes:
        os.close(fd)
    selector.close()
    return deadline is not None


def parse(arguments):
    """The options as as_user takes them, up to COMMAND; returns the call, the figures of ./policy, the cgroups,
    --input and --text."""
    policy = read_policy()
    options = {'root': '', 'runs_32bit': '', 'seconds': str(policy['seconds']), 'binds': [], 'prefix': '',
               'make_prefix': False, 'handed': [], 'cgroups': [], 'input': False, 'text': False}
    single = {'--root': 'root', '--runs-32bit': 'runs_32bit', '--seconds': 'seconds'}
    repeated = {'--bind': 'binds', '--hand': 'handed', '--cgroup': 'cgroups'}
    while arguments and arguments[0].startswith('--'):
        option, arguments = arguments[0], arguments[1:]
        if option in ('--input', '--text'):
            options[option[2:]] = True
            continue
        if not arguments:
            raise Refused(f'{option} needs a value')
        value, arguments = arguments[0], arguments[1:]
        if option in single:
            options[single[option]] = value
        elif option in repeated:
            options[repeated[option]].append(value)
        elif option in ('--prefix', '--make-prefix'):
            if options['prefix']:
                raise Refused('one prefix a call')
            options['prefix'], options['make_prefix'] = value, option == '--make-prefix'
        else:
            raise Refused(f'unknown option {option}')
    if not (options['seconds'].isdigit() and options['seconds'].isascii() and options['seconds'][0] != '0'):
        raise Refused(f"--seconds needs a positive whole number, not '{options['seconds']}'")
    call = Call(command=arguments, root=options['root'], runs_32bit=options['runs_32bit'],
                seconds=int(options['seconds']), binds=options['binds'], prefix=options['prefix'],
                make_prefix=options['make_prefix'], handed=options['handed'])
    return call, policy, options['cgroups'], options['input'], options['text']


def main():
    # Ended as a shell would be: by Ctrl-C without a word, and quietly when a reader goes.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if sys.argv[1:2] == ['--end-cgroups']:  # the reaper's (start_reaper)
        end_cgroups(sys.argv[2:], read_policy()['end_seconds'])
        return 0
    try:
        call, policy, cgroups, with_input, text = parse(sys.argv[1:])
        check(call, policy)
        if os.geteuid() != 0:
            raise Refused('run it as root: it changes the user')
    except Refused as refusal:
        print(f'as_user: {refusal}', file=sys.stderr)
        remove_cgroups(options_cgroups(sys.argv[1:]))
        return 2
    return run(call, policy, cgroups, with_input, text)


if __name__ == '__main__':
    sys.exit(main())
