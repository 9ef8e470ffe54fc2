"""Writes the apt source from which scripts/harness/wine-root.sh makes its root of another release: the mirror this
machine's apt sources already use for the release's main component, with that source's options (signed-by and
the rest) kept, and SUITE in place of the release.

    apt_source.py [--root DIR] --suite SUITE OUT_DIR

The release is VERSION_CODENAME in DIR/etc/os-release. Sources are read as apt reads them: etc/apt/sources.list,
then etc/apt/sources.list.d/*.list (one-line format) and *.sources (deb822), in name order. A source counts
when it is enabled (deb822 `Enabled` is read as apt reads it, in any case), of type deb, with component main,
not on a cdrom:, and names the release by its codename or as `stable` while the mirror's stable release,
as apt last downloaded it (var/lib/apt/lists), is that codename. The first one that counts gives
OUT_DIR/restools-SUITE.list or .sources, in its own format; its path is printed. Exits 1 with the reason
when no source counts. SUITE is a plain name (lower-case letters, digits, '.' and '-'). DIR is / unless given
(the tests give sample trees).
"""
import glob
import os
import re
import sys

# apt's own reading of a boolean (StringToBool): anything else is an error there, and not "off" here.
FALSE_WORDS = {'no', 'false', 'without', 'off', 'disable'}
# The fields that say where and what; every other field of a deb822 source is an option and is kept.
PLACE_FIELDS = {'types', 'uris', 'suites', 'components', 'enabled'}


def codename_of(root):
    with open(os.path.join(root, 'etc/os-release'), encoding='utf-8') as release:
        for line in release:
            key, _, value = line.strip().partition('=')
            if key == 'VERSION_CODENAME' and value.strip('"\''):
                return value.strip('"\'')
    sys.exit('apt_source.py: no VERSION_CODENAME in /etc/os-release')


def stable_codename(root, uri):
    """The codename of the mirror's `stable` suite in apt's last download of its release file, or None."""
    # apt names a list file after the URI without its scheme, each '/' turned into '_'.
    name = re.sub(r'^[a-z0-9+.-]+:(//)?', '', uri).rstrip('/').replace('/', '_')
    for suffix in ('InRelease', 'Release'):
        path = os.path.join(root, 'var/lib/apt/lists', f'{name}_dists_stable_{suffix}')
        if os.path.isfile(path):
            with open(path, encoding='utf-8', errors='replace') as release:
                for line in release:
                    if line.startswith('Codename:'):
                        return line.split(':', 1)[1].strip()
    return None


def names_release(root, uri, suite, codename):
    return suite == codename or (suite == 'stable' and stable_codename(root, uri) == codename)


def one_line_source(root, line, codename):
    """(options, mirror) of an active one-line entry that counts, or None."""
    line = line.split('#', 1)[0].strip()
    kind, _, rest = line.partition(' ')
    if kind != 'deb':
        return None
    rest = rest.strip()
    options = ''
    if rest.startswith('['):
        end = rest.find(']')
        if end < 0:
            return None
        options, rest = rest[:end + 1], rest[end + 1:].strip()
    # A cdrom URI holds blanks inside its brackets: never a mirror.
    if rest.startswith('cdrom:'):
        return None
    words = rest.split()
    if len(words) >= 3 and names_release(root, words[0], words[1], codename) and 'main' in words[2:]:
        return options, words[0]
    return None


def stanzas(text):
    """Each deb822 stanza as a list of (name, raw lines of the field), comments left out."""
    stanza, fields = [], []
    for line in text.splitlines():
        if line.startswith('#'):
            continue
        if not line.strip():
            if fields:
                stanza.append(fields)
            fields = []
        elif line[0] in ' \t' and fields:
            fields[-1][1].append(line)
        elif ':' in line:
            fields.append((line.split(':', 1)[0].strip(), [line]))
    if fields:
        stanza.append(fields)
    return stanza


def field_words(raw_lines):
    # A cdrom URI holds blanks inside its brackets; they stay in one word.
    return re.findall(r'(?:\[[^]]*\]|\S)+', ' '.join([raw_lines[0].split(':', 1)[1]] + raw_lines[1:]))


def deb822_source(root, fields, codename):
    """(option lines, mirror) of a deb822 stanza that counts, or None."""
    values = {name.lower(): field_words(raw) for name, raw in fields}
    enabled = values.get('enabled', ['yes'])
    if enabled and enabled[0].lower() in FALSE_WORDS:
        return None
    if 'deb' not in values.get('types', []) or 'main' not in values.get('components', []):
        return None
    for uri in values.get('uris', []):
        if uri.startswith('cdrom:'):
            continue
        if any(names_release(root, uri, suite, codename) for suite in values.get('suites', [])):
            options = [line for name, raw in fields if name.lower() not in PLACE_FIELDS for line in raw]
            return options, uri
    return None


def source_files(root):
    main = os.path.join(root, 'etc/apt/sources.list')
    parts = sorted(glob.glob(os.path.join(root, 'etc/apt/sources.list.d/*')))
    # apt reads only these names in sources.list.d; others (*.disabled, *.save) are not sources.
    parts = [path for path in parts if re.fullmatch(r'[A-Za-z0-9_.-]+\.(list|sources)', os.path.basename(path))]
    return [main] + parts


def suite_source(root, suite):
    """(file name, text) of SUITE's source, on the mirror of the release's own."""
    codename = codename_of(root)
    name = f'restools-{suite}'
    for path in source_files(root):
        try:
            with open(path, encoding='utf-8') as source:
                text = source.read()
        except OSError:
            continue
        if path.endswith('.sources'):
            for fields in stanzas(text):
                found = deb822_source(root, fields, codename)
                if found:
                    options, mirror = found
                    lines = ['Types: deb', f'URIs: {mirror}', f'Suites: {suite}', 'Components: main'] + options
                    return name + '.sources', '\n'.join(lines) + '\n'
        else:
            for line in text.splitlines():
                found = one_line_source(root, line, codename)
                if found:
                    options, mirror = found
                    words = ['deb', options, mirror, suite, 'main']
                    return name + '.list', ' '.join(word for word in words if word) + '\n'
    sys.exit(f'apt_source.py: no apt source for {codename} main was found')


def main(arguments):
    root, suite = '/', None
    if arguments[:1] == ['--root']:
        root, arguments = arguments[1], arguments[2:]
    if arguments[:1] == ['--suite']:
        suite, arguments = arguments[1], arguments[2:]
    # The suite names a file and goes into a source line: a plain name only.
    if len(arguments) != 1 or suite is None or not re.fullmatch(r'[a-z0-9][a-z0-9.-]*', suite):
        sys.exit(__doc__)
    name, text = suite_source(root, suite)
    path = os.path.join(arguments[0], name)
    with open(path, 'x', encoding='utf-8') as out:
        out.write(text)
    print(path)


if __name__ == '__main__':
    main(sys.argv[1:])
