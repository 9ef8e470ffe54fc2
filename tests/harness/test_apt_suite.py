"""scripts/apt_backports.py --suite SUITE on sample machines: the source from which scripts/wine-root.sh makes
the Debian 13 root, the mirror and options of the machine's own source for its release's main component with
SUITE in place of the release. Each row is a tree of apt sources and the source written for it, or the reason
given instead. Run as a CTest entry of native-asan."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../scripts/apt_backports.py')

KEY = '/usr/share/keyrings/debian-archive-keyring.gpg'
BOOKWORM = 'VERSION_CODENAME=bookworm\n'
TRIXIE = 'VERSION_CODENAME=trixie\n'
# As Debian 12 installs it; a mirror on a local disk (file:) stands for any mirror here.
BOOKWORM_SOURCES = f'''Types: deb
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEY}

Types: deb
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEY}
'''

CASES = [
    # name, os-release, files of the sample machine, suite asked for, expected (file name, text) or reason
    ('Debian12Machine', BOOKWORM, {'etc/apt/sources.list.d/debian.sources': BOOKWORM_SOURCES}, 'trixie',
     ('restools-trixie.sources',
      f'Types: deb\nURIs: file:/srv/mirror/debian\nSuites: trixie\nComponents: main\nSigned-By: {KEY}\n')),
    ('Debian13MachineOneLine', TRIXIE,
     {'etc/apt/sources.list': f'deb [signed-by={KEY}] file:/srv/mirror/debian trixie main\n'}, 'trixie',
     ('restools-trixie.list', f'deb [signed-by={KEY}] file:/srv/mirror/debian trixie main\n')),
    ('NoSourceOfTheMachinesRelease', TRIXIE, {'etc/apt/sources.list.d/debian.sources': BOOKWORM_SOURCES}, 'trixie',
     'no apt source for trixie main'),
    ('SuiteThatIsNoPlainName', BOOKWORM, {'etc/apt/sources.list.d/debian.sources': BOOKWORM_SOURCES},
     'trixie main', 'apt_backports.py [--root DIR] [--suite SUITE] OUT_DIR'),
]


class AptSuiteTest(unittest.TestCase):
    def test_writes_the_source_of_the_suite_for_each_sample_machine(self):
        for name, release, files, suite, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as out:
                for path, text in {'etc/os-release': release, **files}.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    pathlib.Path(root, path).write_text(text, encoding='utf-8')
                run = subprocess.run([sys.executable, SCRIPT, '--root', root, '--suite', suite, out],
                                     capture_output=True, text=True, check=False)
                written = {entry: pathlib.Path(out, entry).read_text(encoding='utf-8') for entry in os.listdir(out)}
                if isinstance(expected, str):
                    self.assertEqual(run.returncode, 1, run.stdout)
                    self.assertIn(expected, run.stderr)
                    self.assertEqual(written, {})
                else:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(run.stdout, os.path.join(out, expected[0]) + '\n')
                    self.assertEqual(written, {expected[0]: expected[1]})


if __name__ == '__main__':
    unittest.main()
