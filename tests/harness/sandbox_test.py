"""scripts/harness/sandbox.py builds the command line that it promises, without root and without bubblewrap: a
table of calls, each checked for what its sandbox must hold (each folder bound after the view it lies in and
before that view is made read-only; the prefix shown read-only or made writable; every descriptor named in the
line among those passed, and every one passed named; the change of user before bubblewrap; the call's command
last, under its own limit of processes); the calls that are refused; and the visible text that reaches root.

    sandbox_test.py SANDBOX_PY
"""
import os
import signal
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written beside the machinery, whose bytes key the store of passes
sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv.pop(1))))
import sandbox  # noqa: E402 (found through the path just given)
POLICY = sandbox.read_policy()
FDS = {'filter': 9, 'first-stage.sh': 12}

CALLS = [
    ('a plain call', dict(), []),
    ('a bound folder', dict(binds=['/var/lib/restools/run']), []),
    ('folders in both views', dict(binds=['/var/lib/restools/wine-run', '/run/restools-full-disk-1']), []),
    ('a prefix shown', dict(binds=['/var/lib/restools/run'], prefix='/var/lib/restools/wine-run/base.1'), []),
    ('a prefix made', dict(prefix='/var/lib/restools/wine-run/base.1.new', make_prefix=True), []),
    ('handed files', dict(handed=['/x/session.sh', '/x/prefix-setup.sh']), ['session.sh', 'prefix-setup.sh']),
]


def make_call(**fields):
    fields = {'command': ('bash', '/run/restools/session.sh', 'a b'), 'root': '/var/lib/restools/wine-root',
              'cpu': 'qemu', 'seconds': 300, **fields}
    return sandbox.Call(**fields)


def options_of(line, option):
    """The positions of an option and the words that follow it."""
    return [(index, line[index + 1:index + 3]) for index, word in enumerate(line) if word == option]


class CommandLine(unittest.TestCase):
    def test_calls(self):
        for name, fields, handed in CALLS:
            with self.subTest(name):
                call = make_call(**fields)
                fds = {**FDS, **{handed_name: 13 + number for number, handed_name in enumerate(handed)}}
                line = sandbox.command_line(call, POLICY, fds)
                bwrap = line.index('bwrap')
                end = line.index('--', bwrap + 1 + line[bwrap + 1:].index('--chdir'))
                flags = line[bwrap:end]

                # Each folder bound at its own path after the view that holds its mount point, before that view
                # is made read-only.
                for folder in call.binds:
                    top = next(top for top in sandbox.MOUNT_POINTS if folder.startswith(top + '/'))
                    bound = flags.index(folder)
                    self.assertEqual(flags[bound - 1:bound + 2], ['--bind', folder, folder])
                    self.assertLess(flags.index('/', flags.index('--ro-bind')), bound)
                    self.assertLess([i for i, (w, n) in enumerate(zip(flags, flags[1:]))
                                     if (w, n) == ('--tmpfs', top)][0], bound)
                    self.assertGreater([i for i, (w, n) in enumerate(zip(flags, flags[1:]))
                                        if (w, n) == ('--remount-ro', top)][0], bound)

                # The prefix: read-only beneath the call's own, or itself, writable, to make it.
                lower = [flags[i - 2:i] for i, word in enumerate(flags) if word == '/run/wine-lower']
                if not call.prefix:
                    self.assertEqual(lower, [])
                else:
                    self.assertEqual(lower, [['--bind' if call.make_prefix else '--ro-bind', call.prefix]])
                # The first stage: bash, its file, how 32-bit programs run, /tmp's and /dev/shm's bounds, the prefix.
                stage = line.index('bash', line.index('unshare'))
                self.assertEqual(line[stage + 1:stage + 3], [f'{sandbox.HANDED}/first-stage.sh', call.cpu])
                self.assertEqual(line[stage + 5], 'none' if not call.prefix else 'make' if call.make_prefix
                                 else 'show')

                # Descriptors: those named are those passed, and each handed file lies at its name.
                named = [int(words[0]) for _, words in options_of(flags, '--seccomp') + options_of(
                    flags, '--ro-bind-data')]
                self.assertEqual(sorted(named), sorted(fds.values()))
                self.assertEqual(options_of(flags, '--seccomp')[0][1][0], str(fds['filter']))
                data = {words[1]: int(words[0]) for _, words in options_of(flags, '--ro-bind-data')}
                self.assertEqual(data, {f'{sandbox.HANDED}/{name}': fd for name, fd in fds.items()
                                        if name != 'filter'})

                # The user changed, with no new privileges, before bubblewrap; the time limit and the caller's
                # end around both; nothing of the caller's environment.
                self.assertEqual(line[:3], ['env', '-i', 'PATH=/usr/bin:/bin'])
                change = line.index(f"--reuid={POLICY['user']}")
                self.assertLess(line.index('timeout'), change)
                self.assertLess(change, bwrap)
                self.assertIn('--no-new-privs', line[change:bwrap])
                self.assertEqual(line[line.index('timeout'):line.index('timeout') + 5],
                                 ['timeout', '--foreground', '-s', 'KILL', '300'])
                self.assertEqual(flags[flags.index('--cap-drop') + 1], 'ALL')
                for flag in ('--unshare-all', '--unshare-user', '--disable-userns', '--new-session',
                             '--die-with-parent', '--as-pid-1'):
                    self.assertIn(flag, flags)

                # The command last, under the limit on the processes of one call.
                self.assertEqual(line[-len(call.command) - 3:],
                                 ['prlimit', f"--nproc={POLICY['processes']}", '--', *call.command])


class Refusals(unittest.TestCase):
    def setUp(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        self.filter = os.path.join(folder, 'filter.bpf')
        with open(self.filter, 'wb'):
            pass
        self.addCleanup(os.unlink, self.filter)
        self.policy = {**POLICY, 'syscall_filter': self.filter, 'syscall_filter_i386': folder + '/missing.bpf'}

    def test_refused(self):
        for name, fields, message in [
            ('a time limit of 0', dict(seconds=0), "--seconds needs a positive whole number, not '0'"),
            ('a missing filter', dict(cpu='native'), f'{self.policy["syscall_filter_i386"]} is missing: run '
                                                     'scripts/setup.sh'),
            ('an unknown kind', dict(cpu='arm'), "how 32-bit programs run is qemu or native, not 'arm'"),
            ('a folder outside the views', dict(binds=['/etc']), '/etc is not a folder in /run or '
                                                                 '/var/lib/restools'),
            ('a way out of a view', dict(binds=['/run/../etc']), '/run/../etc is not a folder in /run or '
                                                                 '/var/lib/restools'),
            ('two handed files of one name', dict(handed=['/a/x.sh', '/b/x.sh']), 'handed files need names of '
                                                                                  'their own'),
            ('no command', dict(command=()), 'no command to run'),
        ]:
            with self.subTest(name):
                with self.assertRaises(sandbox.Refused) as refused:
                    sandbox.check(make_call(**fields), self.policy)
                self.assertEqual(str(refused.exception), message)
        sandbox.check(make_call(), self.policy)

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
            ['--cpu', 'native', '--input', '--cgroup', '/g', '--make-prefix', '/var/lib/restools/p', 'ls', '--x'])
        self.assertEqual((call.cpu, call.prefix, call.make_prefix, call.seconds, call.command, cgroups, with_input,
                          text), ('native', '/var/lib/restools/p', True, 300, ('ls', '--x'), ['/g'], True, False))


class Visible(unittest.TestCase):
    """What reaches root from the user as text: control characters made visible, carriage returns dropped, cut
    after the bound with a line that says so, however the writes fall."""

    def shown(self, chunks, most):
        read, write = os.pipe()
        text = sandbox.VisibleText(write, most)
        for chunk in chunks:
            text.feed(chunk)
        os.close(write)
        with os.fdopen(read, 'rb') as pipe:
            return pipe.read()

    def test_texts(self):
        for name, chunks, most, shown in [
            ('plain', [b'a line\n\tand a tab\n'], 100, b'a line\n\tand a tab\n'),
            ('escapes', [b'\033]0;title\007 \033[31mred\r\n'], 100, b'^[]0;title^G ^[[31mred\n'),
            ('other bytes', [b'\001\177\377\000\211'], 100, b'^A^?M-^?^@M-^I'),
            ('exactly the bound', [b'123', b'45'], 5, b'12345'),
            ('past the bound', [b'1234', b'56', b'7'], 5, b'12345\n[the rest was cut: more than 5 bytes]\n'),
            ('an escape across the bound', [b'1234\033'], 5, b'1234^\n[the rest was cut: more than 5 bytes]\n'),
            ('a carriage return past the bound', [b'12345\r'], 5, b'12345'),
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

    def test_options_cgroups(self):
        self.assertEqual(sandbox.options_cgroups(['--cgroup', '/a', '--text', '--bind', '/run/x', '--cgroup', '/b',
                                                  'ls', '--cgroup', '/c']), ['/a', '/b'])
        self.assertEqual(sandbox.options_cgroups(['--input', '--cgroup']), [])


if __name__ == '__main__':
    unittest.main()
