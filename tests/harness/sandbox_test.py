"""scripts/harness/sandbox.py builds the command line that it promises, without root and without bubblewrap: a
table of calls, one of each kind, whose whole line is walked in order, word by word, to its end, so that a flag
added, dropped or moved fails (the change of user before bubblewrap, each folder bound after the view it lies in
and before that view is made read-only, the prefix shown read-only or made writable, every descriptor passed
named once, the call's command last, under its own limit of processes); the calls that are refused, their
folders judged as the machine resolves them; and the visible text that reaches root.

    sandbox_test.py SANDBOX_PY
"""
import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written beside the machinery, whose bytes key the store of passes
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv.pop(1))))
import sandbox  # noqa: E402 (found through the path just given)
POLICY = sandbox.read_policy()
FDS = {'filter': 9, 'first-stage.sh': 12}
RUN, BASE = '/var/lib/restools/run', '/var/lib/restools/wine-run/base.1'

# Each kind of call: what it is given, the words of its view between the mount points' tmpfs and the handed
# files (its folders, its prefix), the handed files (name, descriptor), and the Wine prefix the first stage makes.
CALLS = [
    ('a plain call', dict(), [], [], 'none'),
    ('a bound folder', dict(binds=[RUN]), ['--bind', RUN, RUN], [], 'none'),
    ('folders in both views', dict(binds=['/var/lib/restools/wine-run', '/run/restools-full-disk-1']),
     ['--bind', '/var/lib/restools/wine-run', '/var/lib/restools/wine-run',
      '--bind', '/run/restools-full-disk-1', '/run/restools-full-disk-1'], [], 'none'),
    ('a prefix shown', dict(binds=[RUN], prefix=BASE),
     ['--bind', RUN, RUN, '--ro-bind', BASE, '/run/wine-lower', '--dir', '/run/wine'], [], 'show'),
    ('a prefix made', dict(prefix=BASE + '.new', make_prefix=True),
     ['--bind', BASE + '.new', '/run/wine-lower', '--dir', '/run/wine'], [], 'make'),
    ('handed files', dict(handed=['/x/session.sh', '/x/prefix-setup.sh']), [],
     [('session.sh', 13), ('prefix-setup.sh', 14)], 'none'),
    ('natively, with a time limit of its own', dict(runs_32bit='native', seconds=1200), [], [], 'none'),
]


def make_call(**fields):
    fields = {'command': ('bash', '/run/restools/session.sh', 'a b'), 'root': '/var/lib/restools/wine-root',
              'runs_32bit': 'qemu', 'seconds': 300, **fields}
    return sandbox.Call(**fields)


class CommandLine(unittest.TestCase):
    def test_calls(self):
        for name, fields, view, handed, wine in CALLS:
            with self.subTest(name):
                call = make_call(**fields)
                fds = {**FDS, **dict(handed)}
                line = sandbox.command_line(call, POLICY, fds)
                at = 0

                def next_is(*words):
                    nonlocal at
                    self.assertEqual(line[at:at + len(words)], list(words), f'the words from {at} on')
                    at += len(words)

                # An empty environment; the caller's end ends it; its time limit; the limits of that user.
                next_is('env', '-i', 'PATH=/usr/bin:/bin')
                next_is('setpriv', '--pdeathsig', 'KILL', '--')
                next_is('timeout', '--foreground', '-s', 'KILL', str(call.seconds))
                next_is('prlimit', f"--nproc={POLICY['all_processes']}", f"--as={POLICY['address_space']}",
                        f"--fsize={POLICY['file_size']}", '--')
                # The user, before bubblewrap.
                next_is('setpriv', f"--reuid={POLICY['user']}", f"--regid={POLICY['user']}", '--init-groups',
                        '--no-new-privs', '--pdeathsig', 'KILL', '--')
                next_is('bwrap', '--seccomp', str(fds['filter']), '--die-with-parent', '--new-session',
                        '--unshare-all', '--unshare-user', '--as-pid-1', '--uid', '0', '--gid', '0',
                        '--disable-userns', '--cap-drop', 'ALL')
                next_is('--cap-add', 'CAP_SYS_ADMIN', '--cap-add', 'CAP_SETPCAP', '--cap-add', 'CAP_DAC_OVERRIDE')
                # The view: the Wine root read-only, /proc, /dev without pseudo-terminals; the mount points' folders.
                next_is('--ro-bind', call.root, '/', '--proc', '/proc', '--dev', '/dev', '--tmpfs', '/dev/pts',
                        '--remount-ro', '/dev/pts', '--remount-ro', '/dev')
                next_is('--size', str(POLICY['views_size']), '--tmpfs', '/run')
                next_is('--size', str(POLICY['views_size']), '--tmpfs', '/var/lib/restools')
                # The call's folders and prefix; the first stage and the handed files, each at its descriptor.
                next_is(*view)
                next_is('--ro-bind-data', str(fds['first-stage.sh']), '/run/restools/first-stage.sh')
                for handed_name, fd in handed:
                    next_is('--ro-bind-data', str(fd), f'/run/restools/{handed_name}')
                # Then the mount points' folders read-only.
                next_is('--chdir', '/', '--remount-ro', '/run', '--remount-ro', '/var/lib/restools')
                # The first stage: how 32-bit programs run, /tmp's and /dev/shm's bounds, the prefix and its bounds.
                next_is('--', 'unshare', '--mount', '--', 'bash', '/run/restools/first-stage.sh', call.runs_32bit,
                        f"size={POLICY['tmp_size']},nr_inodes={POLICY['tmp_files']}",
                        f"size={POLICY['shm_size']},nr_inodes={POLICY['shm_files']}", wine,
                        f"size={POLICY['wine_size']},nr_inodes={POLICY['wine_files']}")
                # The command last, under the limit on the processes of one call.
                next_is('prlimit', f"--nproc={POLICY['processes']}", '--', *call.command)
                self.assertEqual(at, len(line), f'words past the command: {line[at:]}')


class Refusals(unittest.TestCase):
    def setUp(self):
        # The machine's views as folders of the test's own: /run and /var/lib/restools, holding the Wine root, a
        # run folder, a prefix, a file, and a symbolic link from one view into the other; a folder outside both.
        folder = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder)
        self.run_top, self.roots = folder + '/run', folder + '/var/lib/restools'
        self.views = (self.run_top, self.roots)
        for made in ('run/full-disk', 'var/lib/restools/wine-root', 'var/lib/restools/run',
                     'var/lib/restools/wine-run/base.1', 'elsewhere'):
            os.makedirs(f'{folder}/{made}')
        os.symlink(self.roots, self.run_top + '/link')
        self.elsewhere = folder + '/elsewhere'
        self.filter = os.path.join(folder, 'filter.bpf')
        for file in (self.filter, self.roots + '/file'):
            with open(file, 'wb'):
                pass
        self.policy = {**POLICY, 'syscall_filter': self.filter, 'syscall_filter_i386': folder + '/missing.bpf'}

    def call(self, **fields):
        return make_call(**{'root': self.roots + '/wine-root', **fields})

    def test_refused(self):
        run, roots, views = self.run_top, self.roots, f'{self.run_top} or {self.roots}'
        for name, fields, message in [
            ('a time limit of 0', dict(seconds=0), "--seconds needs a positive whole number, not '0'"),
            ('a missing filter', dict(runs_32bit='native'), f'{self.policy["syscall_filter_i386"]} is missing: run '
                                                     'scripts/setup.sh'),
            ('an unknown kind', dict(runs_32bit='arm'), "how 32-bit programs run is qemu or native, not 'arm'"),
            ('a folder outside the views', dict(binds=['/etc']), f'/etc is not a folder in {views}'),
            ('a way out of a view', dict(binds=[f'{run}/../etc']),
             f"'{run}/../etc' is not a normalised absolute path"),
            ('a view with a slash', dict(binds=[f'{run}/']), f"'{run}/' is not a normalised absolute path"),
            ('a view and a dot', dict(binds=[f'{run}/.']), f"'{run}/.' is not a normalised absolute path"),
            ('the other view and a dot', dict(binds=[f'{roots}/.']),
             f"'{roots}/.' is not a normalised absolute path"),
            ('two slashes', dict(binds=['//']), "'//' is not a normalised absolute path"),
            ('two slashes before a view', dict(binds=['/' + run]), f"'/{run}' is not a normalised absolute path"),
            ('a dot at the top', dict(binds=['/./x']), "'/./x' is not a normalised absolute path"),
            ('a relative path', dict(binds=['run']), "'run' is not a normalised absolute path"),
            ('a view itself', dict(binds=[run]), f'{run} is not a folder in {views}'),
            ('the other view itself', dict(binds=[roots]), f'{roots} is not a folder in {views}'),
            ('a symbolic link on the way', dict(binds=[f'{run}/link/run']),
             f'{run}/link/run goes through the symbolic link {run}/link'),
            ('a symbolic link itself', dict(binds=[f'{run}/link']),
             f'{run}/link goes through the symbolic link {run}/link'),
            ('a folder that is not there', dict(binds=[f'{roots}/missing/x']), f'{roots}/missing/x is not a folder'),
            ('a file', dict(binds=[f'{roots}/file']), f'{roots}/file is not a folder'),
            ('a prefix outside the views', dict(prefix=self.elsewhere), f'{self.elsewhere} is not a folder in '
                                                                        f'{views}'),
            ('a prefix made through a symbolic link', dict(prefix=f'{run}/link/wine-run/base.1', make_prefix=True),
             f'{run}/link/wine-run/base.1 goes through the symbolic link {run}/link'),
            ('a Wine root outside its view', dict(root=f'{run}/full-disk'), f'{run}/full-disk is not a folder in '
                                                                            f'{roots}'),
            ('a Wine root through a dot', dict(root=f'{roots}/./wine-root'),
             f"'{roots}/./wine-root' is not a normalised absolute path"),
            ('two handed files of one name', dict(handed=['/a/x.sh', '/b/x.sh']), 'handed files need names of '
                                                                                  'their own'),
            ('no command', dict(command=()), 'no command to run'),
        ]:
            with self.subTest(name):
                with self.assertRaises(sandbox.Refused) as refused:
                    sandbox.check(self.call(**fields), self.policy, self.views, self.roots)
                self.assertEqual(str(refused.exception), message)
        sandbox.check(self.call(binds=[f'{roots}/run', f'{run}/full-disk'], prefix=f'{roots}/wine-run/base.1'),
                      self.policy, self.views, self.roots)

    def test_options(self):
        for words, message in [(['--seconds', '0', 'true'], "--seconds needs a positive whole number, not '0'"),
                               (['--seconds', '07', 'true'], "--seconds needs a positive whole number, not '07'"),
                               (['--seconds', '٣', 'true'], "--seconds needs a positive whole number, not '٣'"),
                               (['--prefix', '/a', '--make-prefix', '/b', 'true'], 'one prefix a call'),
                               (['--bind'], '--bind needs a value'),
                               (['--shell', 'x', 'true'], 'unknown option --shell')]:
            with self.subTest(' '.join(words)):
                with self.assertRaises(sandbox.Refused) as refused:
                    sandbox.parse(words)
                self.assertEqual(str(refused.exception), message)
        call, _, cgroups, with_input, text = sandbox.parse(
            ['--runs-32bit', 'native', '--input', '--cgroup', '/g', '--make-prefix', '/var/lib/restools/p', 'ls', '--x'])
        self.assertEqual((call.runs_32bit, call.prefix, call.make_prefix, call.seconds, call.command, cgroups, with_input,
                          text), ('native', '/var/lib/restools/p', True, 300, ('ls', '--x'), ['/g'], True, False))


class Visible(unittest.TestCase):
    """What reaches root from the user as text: control characters made visible, carriage returns dropped, cut
    after the bound with a line that says so, however the writes fall."""

    def shown(self, chunks, most):
        with tempfile.TemporaryFile() as shown:
            text = sandbox.VisibleText(shown.fileno(), most)
            for chunk in chunks:
                text.feed(chunk)
            shown.seek(0)
            return shown.read()

    def test_texts(self):
        for name, chunks, most, shown in [
            ('plain', [b'a line\n\tand a tab\n'], 100, b'a line\n\tand a tab\n'),
            ('escapes', [b'\033]0;title\007 \033[31mred\r\n'], 100, b'^[]0;title^G ^[[31mred\n'),
            ('other bytes', [b'\001\177\377\000\211'], 100, b'^A^?M-^?^@M-^I'),
            ('exactly the bound', [b'123', b'45'], 5, b'12345'),
            ('past the bound', [b'1234', b'56', b'7'], 5, b'12345\n[the rest was cut: more than 5 bytes]\n'),
            ('an escape across the bound', [b'1234\033'], 5, b'1234^\n[the rest was cut: more than 5 bytes]\n'),
            ('a carriage return past the bound', [b'12345\r'], 5, b'12345'),
            ('16 MiB of escapes past the bound', [b'\033' * (16 << 20)] * 2, POLICY['text_bytes'],
             b'^[' * (8 << 20) + f"\n[the rest was cut: more than {POLICY['text_bytes']} bytes]\n".encode()),
            ('every byte', [bytes(range(256))], 1000, b'^@^A^B^C^D^E^F^G^H\t\n^K^L^N^O^P^Q^R^S^T^U^V^W^X^Y^Z^[^\\^]^^^_'
             + bytes(range(32, 127)) + b'^?' + b''.join(b'M-^' + bytes([byte + 64]) for byte in range(32))
             + b''.join(b'M-' + bytes([byte]) for byte in range(32, 127)) + b'M-^?'),
        ]:
            with self.subTest(name):
                self.assertEqual(self.shown(chunks, most), shown)


class Ending(unittest.TestCase):
    """The end of a call: the pipes are read until the first process of the call has gone and end() has ended the
    rest; then a pipe that something still holds is closed after the deadline. Root's --cgroup folders are only
    those among its own options."""

    def setUp(self):
        def late(*_):
            raise AssertionError('pump did not return within 30 s')
        signal.signal(signal.SIGALRM, late)
        self.addCleanup(signal.alarm, 0)
        signal.alarm(30)

    def test_pump(self):
        # A pipe that something holds past the end: what came before the end passed on, the pipe closed.
        read, write = os.pipe()
        shown_read, shown_write = os.pipe()
        os.write(write, b'said before the end\n')
        first = os.fork()
        if first == 0:
            os._exit(0)
        top = os.pidfd_open(first)
        ends = []
        saw = sandbox.pump({read: sandbox.VisibleText(shown_write, 100)}, top, lambda: ends.append('end'), 0.1)
        os.waitpid(first, 0)
        for fd in top, shown_write, write:
            os.close(fd)
        with os.fdopen(shown_read, 'rb') as shown:
            self.assertEqual((shown.read(), saw, ends), (b'said before the end\n', True, ['end']))
        with self.assertRaises(OSError):
            os.fstat(read)

    def test_abandoned_cgroups(self):
        # In a stand-in parent (folders, which rmdir removes as it removes an empty cgroup): of the cgroups that
        # earlier calls left, only those whose launcher is gone from this PID namespace go.
        namespace = os.stat('/proc/self/ns/pid').st_ino
        with open('/proc/sys/kernel/pid_max', encoding='ascii') as pid_max:
            gone = int(pid_max.read()) + 1  # a number that no process can have
        entries = {f'restools.{namespace}.{gone}': False, f'restools.{namespace}.{os.getpid()}': True,
                   f'restools.{namespace + 1}.{gone}': True, f'restools.{gone}': True, 'other': True}
        with tempfile.TemporaryDirectory() as parent:
            for entry in entries:
                os.mkdir(os.path.join(parent, entry))
            sandbox.end_abandoned([os.path.join(parent, 'own')], 1)
            self.assertEqual({entry: os.path.isdir(os.path.join(parent, entry)) for entry in entries}, entries)

    def test_options_cgroups(self):
        self.assertEqual(sandbox.options_cgroups(['--cgroup', '/a', '--text', '--bind', '/run/x', '--cgroup', '/b',
                                                  'ls', '--cgroup', '/c']), ['/a', '/b'])
        self.assertEqual(sandbox.options_cgroups(['--input', '--cgroup']), [])


if __name__ == '__main__':
    unittest.main()
