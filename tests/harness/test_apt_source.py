"""scripts/harness/apt_source.py on sample machines: each row is a tree of apt sources, the suite asked for, and the
source from which scripts/harness/wine-root.sh makes the Debian 13 root (the mirror and options of the machine's own
source for its release's main component, with the suite in place of the release), or the reason it must give
instead. Run as a CTest entry of native-asan."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../scripts/harness/apt_source.py')

BOOKWORM = 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_CODENAME=bookworm\nID=debian\n'
KEY = '/usr/share/keyrings/debian-archive-keyring.gpg'
# As Debian 12 installs it; a mirror on a local disk (file:) stands for any mirror here.
DEBIAN_SOURCES = f'''Types: deb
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
CDROM = ('deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 DVD Binary-1 20230610-10:23]/ '
         'bookworm contrib main\n')
STABLE_RELEASE = '-----BEGIN PGP SIGNED MESSAGE-----\n\nOrigin: Debian\nSuite: stable\nCodename: {}\n'
# apt names the list after the URI without its scheme, each '/' as '_'.
STABLE_LIST = '_srv_mirror_debian_dists_stable_InRelease'


def deb822(mirror='file:/srv/mirror/debian', suite='trixie', options=f'Signed-By: {KEY}\n'):
    return f'Types: deb\nURIs: {mirror}\nSuites: {suite}\nComponents: main\n{options}'


TRIXIE = 'VERSION_CODENAME=trixie\n'
CASES = [
    # name, files of the sample machine (etc/os-release is Debian 12's unless given), suite asked for (None: no
    # --suite), expected (file name, text) or reason
    ('Deb822AsInstalled', {'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES}, 'trixie',
     ('restools-trixie.sources', deb822())),
    ('OneLineKeepsItsOptions',
     {'etc/apt/sources.list': f'# deb file:/srv/old/debian bookworm main\n'
                              f'deb [arch=amd64 signed-by={KEY}] file:/srv/mirror/debian bookworm main contrib\n'},
     'trixie',
     ('restools-trixie.list', f'deb [arch=amd64 signed-by={KEY}] file:/srv/mirror/debian trixie main\n')),
    ('SourcesListBeforeItsFolder',
     {'etc/apt/sources.list': 'deb file:/srv/mirror/debian bookworm main\n',
      'etc/apt/sources.list.d/a.list': 'deb file:/srv/other/debian bookworm main\n'},
     'trixie', ('restools-trixie.list', 'deb file:/srv/mirror/debian trixie main\n')),
    ('FolderInNameOrder',
     {'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES,
      'etc/apt/sources.list.d/other.sources': deb822('file:/srv/other/debian', 'bookworm')},
     'trixie', ('restools-trixie.sources', deb822())),
    ('CdromIsSkipped', {'etc/apt/sources.list': CDROM + 'deb file:/srv/mirror/debian bookworm main\n'}, 'trixie',
     ('restools-trixie.list', 'deb file:/srv/mirror/debian trixie main\n')),
    ('CdromAloneIsNoMirror', {'etc/apt/sources.list': CDROM}, 'trixie', 'no apt source for bookworm main'),
    ('CdromInDeb822IsSkipped',
     {'etc/apt/sources.list.d/debian.sources': 'Types: deb\nURIs: cdrom:[Debian 12]/ file:/srv/mirror/debian\n'
                                               'Suites: bookworm\nComponents: main\n'},
     'trixie', ('restools-trixie.sources', deb822(options=''))),
    ('DisabledInAnyCaseIsSkipped',
     {'etc/apt/sources.list.d/a.sources': deb822('file:/srv/off/a', 'bookworm', 'Enabled: No\n'),
      'etc/apt/sources.list.d/b.sources': deb822('file:/srv/off/b', 'bookworm', 'Enabled: FALSE\n'),
      'etc/apt/sources.list.d/c.sources': DEBIAN_SOURCES.replace('Types: deb\n', 'Types: deb\nEnabled: yes\n', 1)},
     'trixie', ('restools-trixie.sources', deb822())),
    ('DisabledAloneIsNoMirror',
     {'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES.replace('Types: deb\n', 'Enabled: no\nTypes: deb\n')},
     'trixie', 'no apt source for bookworm main'),
    ('StableThatIsTheRelease',
     {'etc/apt/sources.list': 'deb file:/srv/mirror/debian stable main\n',
      'var/lib/apt/lists/' + STABLE_LIST: STABLE_RELEASE.format('bookworm')},
     'trixie', ('restools-trixie.list', 'deb file:/srv/mirror/debian trixie main\n')),
    ('StableThatIsANewerRelease',
     {'etc/apt/sources.list': 'deb file:/srv/mirror/debian stable main\n',
      'var/lib/apt/lists/' + STABLE_LIST: STABLE_RELEASE.format('trixie')},
     'trixie', 'no apt source for bookworm main'),
    ('StableNeverDownloaded', {'etc/apt/sources.list': 'deb file:/srv/mirror/debian stable main\n'}, 'trixie',
     'no apt source for bookworm main'),
    ('ReleaseFromOsRelease',
     {'etc/os-release': 'VERSION_CODENAME="trixie"\n',
      'etc/apt/sources.list': 'deb file:/srv/old/debian bookworm main\n'
                              'deb file:/srv/mirror/debian trixie main\n'},
     'forky', ('restools-forky.list', 'deb file:/srv/mirror/debian forky main\n')),
    ('Debian13MachineOneLine',
     {'etc/os-release': TRIXIE, 'etc/apt/sources.list': f'deb [signed-by={KEY}] file:/srv/mirror/debian trixie main\n'},
     'trixie', ('restools-trixie.list', f'deb [signed-by={KEY}] file:/srv/mirror/debian trixie main\n')),
    ('NoSourceOfTheMachinesRelease',
     {'etc/os-release': TRIXIE, 'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES}, 'trixie', 'no apt source for trixie main'),
    ('InlineKeyKeptWhole',
     {'etc/apt/sources.list.d/debian.sources':
      'Types: deb deb-src\nURIs: file:/srv/mirror/debian\nSuites: bookworm\nComponents: main\n'
      'Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPLAbcd\n -----END PGP PUBLIC KEY BLOCK-----\n'},
     'trixie', ('restools-trixie.sources', deb822(options='Signed-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n'
                                                           ' mQINBGPLAbcd\n -----END PGP PUBLIC KEY BLOCK-----\n'))),
    ('SourcesOnlyAndOtherSuitesAreNoMirror',
     {'etc/apt/sources.list': 'deb-src file:/srv/mirror/debian bookworm main\n'
                              'deb file:/srv/mirror/debian bookworm-updates main\n'
                              'deb file:/srv/mirror/debian bookworm contrib\n',
      'etc/apt/sources.list.d/debian.sources.disabled': DEBIAN_SOURCES},
     'trixie', 'no apt source for bookworm main'),
    ('SuiteThatIsNoPlainName', {'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES}, 'trixie main',
     'apt_source.py [--root DIR] --suite SUITE OUT_DIR'),
    ('SuiteIsRequired', {'etc/apt/sources.list.d/debian.sources': DEBIAN_SOURCES}, None,
     'apt_source.py [--root DIR] --suite SUITE OUT_DIR'),
]


class AptSourceTest(unittest.TestCase):
    def test_writes_the_source_of_each_sample_machine(self):
        for name, files, suite, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as out:
                for path, text in {'etc/os-release': BOOKWORM, **files}.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    pathlib.Path(root, path).write_text(text, encoding='utf-8')
                arguments = [] if suite is None else ['--suite', suite]
                run = subprocess.run([sys.executable, SCRIPT, '--root', root, *arguments, out], capture_output=True,
                                     text=True, check=False)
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
