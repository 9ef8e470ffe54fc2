"""Runs clang-tidy over many files, each file on its own, and reuses the clean result of an earlier run wherever
nothing that the result depends on has changed:

    tidy_cache.py [--jobs N] [--summary FILE] CACHE_DIR < COMMANDS

COMMANDS holds one clang-tidy command per file, the file last: its arguments, each ended by a NUL, then an
empty argument (in bash: printf '%s\\0' "${command[@]}" ''). They start in the order given, N at a time (unless
told, as many as the cores this process may use, as nproc counts them). A file's findings are printed together
when it ends, and only when there are any. The last line says how many files were checked and how many reused;
--summary writes it to FILE too. Exits 1 when any file has findings.

A clean result (clang-tidy passed and printed no warning or error) is kept as an empty file in CACHE_DIR named
by its key, unless one of the files the key covers changed while clang-tidy ran; a file with findings is never
kept, so it is checked, and fails, on every run. The key is a SHA-256 over everything the result depends on:
- clang-tidy's version and the whole command;
- the file's entries in the build's compile_commands.json (a file that two targets compile has two);
- the path and the contents of every file that the compile reads, system headers included, as LLVM's own
  preprocessor lists them (clang-scan-deps, in its mode that preprocesses in full) for the same compile command
  with the extra arguments, the driver name and the resource folder that clang-tidy's driver uses. Contents,
  not preprocessed text: a comment (a NOLINT) or an include that adds nothing to the preprocessed text still
  changes the key;
- every .clang-tidy in the folders of those files and the folders above them.
The dependencies are listed afresh on every run, so a header that comes to shadow another is seen. A command
with an option that this script does not know, a file without a compile command, or one under a .clang-tidy
that adds compiler arguments (ExtraArgs, which could change what the compile reads) gets no key: it is checked
every time, and the reason is printed.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# Changes whenever what the key covers changes, so that no entry kept under the old rules can match.
KEY_FORMAT = 'tidy_cache 1'
# Options that change only what is reported: the command is part of the key.
PLAIN_OPTIONS = {'--quiet', '--system-headers'}
VALUE_OPTIONS = ('--checks=', '--warnings-as-errors=', '--header-filter=', '--exclude-header-filter=')
DIAGNOSTIC = re.compile(r': (warning|error): ')
KEY_NAME = re.compile(r'[0-9a-f]{64}')
EXTRA_ARGS = re.compile(rb'^\s*ExtraArgs(Before)?\s*:', re.MULTILINE)
# Entries that no run has used for this long belong to sources long gone.
UNUSED_DAYS = 30


class NoKey(Exception):
    pass


class Command:
    """One file's clang-tidy command, what it compiles with, and its key once known."""

    def __init__(self, args):
        self.args = args
        self.file = args[-1]
        self.key = None
        self.reason = None
        self.entries = []
        self.inputs = []  # (path, SHA-256 of its contents) of every file the key covers
        build, self.before, self.after = None, [], []
        files = []
        rest = iter(args[1:])
        for arg in rest:
            if arg == '-p':
                build = next(rest, None)
            elif arg.startswith('-p='):
                build = arg[len('-p='):]
            elif arg.startswith('--extra-arg='):
                self.after.append(arg[len('--extra-arg='):])
            elif arg.startswith('--extra-arg-before='):
                self.before.append(arg[len('--extra-arg-before='):])
            elif arg in PLAIN_OPTIONS or arg.startswith(VALUE_OPTIONS):
                pass
            elif arg.startswith('-'):
                raise NoKey(f'clang-tidy option {arg} is not one that tidy_cache.py knows')
            else:
                files.append(arg)
        if build is None or files != [self.file]:
            raise NoKey('the command names no build folder (-p), or more than one file, or the file not last')
        self.build = build
        self.path = os.path.abspath(self.file)


def read_commands(stream):
    commands, current = [], []
    for arg in stream.read().split(b'\0'):
        if arg:
            current.append(os.fsdecode(arg))
        elif current:
            commands.append(current)
            current = []
    if current:
        sys.exit('tidy_cache.py: the last command does not end with an empty argument')
    return commands


def compile_entries(build, databases):
    """BUILD's compile commands, by the normalised path of the file they compile, each as (folder, arguments)."""
    if build not in databases:
        by_file = {}
        with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as database:
            for entry in json.load(database):
                folder = entry['directory']
                arguments = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
                path = os.path.normpath(os.path.join(folder, entry['file']))
                by_file.setdefault(path, []).append((folder, arguments))
        databases[build] = by_file
    return databases[build]


def dependency_arguments(arguments, before, after, resource_dir, target):
    """An entry's compile command as clang-tidy's driver sees it (its compiler's name, which gives the target and
    the driver mode, the extra arguments, clang-tidy's resource folder), made to list what it reads."""
    rest, args = [], iter(arguments[1:])
    for arg in args:
        if arg == '-o':
            next(args, None)
        elif arg != '-c' and not arg.startswith('-o'):
            rest.append(arg)
    return [arguments[0], *before, *rest, *after, '-no-canonical-prefixes', '-resource-dir=' + resource_dir,
            '-Qunused-arguments', '-w', '-M', '-MT', target]


def make_rules(text):
    """The rules `target: a b\\ c` of a make dependency file, as {target: [files]}."""
    rules = {}
    for line in text.replace('\\\n', ' ').splitlines():
        words, word, escaped = [], '', False
        for char in line:
            if escaped:
                word += char if char in ' #\\' else '\\' + char
                escaped = False
            elif char == '\\':
                escaped = True
            elif char.isspace():
                if word:
                    words.append(word)
                word = ''
            else:
                word += char
        if word:
            words.append(word)
        if words and words[0].endswith(':'):
            rules[words[0][:-1]] = [w.replace('$$', '$') for w in words[1:]]
    return rules


def configs_above(folders):
    """Every .clang-tidy in the given folders and the folders above them, as (path, contents), in path order."""
    seen, found = set(), []
    for folder in folders:
        while folder not in seen:
            seen.add(folder)
            candidate = os.path.join(folder, '.clang-tidy')
            if os.path.isfile(candidate):
                with open(candidate, 'rb') as config:
                    found.append((candidate, config.read()))
            folder = os.path.dirname(folder)
    return sorted(found)


def file_digest(path):
    with open(path, 'rb') as read:
        return hashlib.sha256(read.read()).digest()


def unchanged(inputs):
    """Whether every file still holds what it held when the key was made."""
    try:
        return all(file_digest(path) == digest for path, digest in inputs)
    except OSError:
        return False


def make_keys(commands, jobs):
    """Gives each command its key, or the reason it has none."""
    keyed = []
    databases = {}
    for command in commands:
        if command.reason:
            continue
        try:
            command.entries = compile_entries(command.build, databases).get(command.path, [])
        except (OSError, ValueError, KeyError) as error:
            command.reason = f'{command.build}/compile_commands.json cannot be read: {error}'
            continue
        if not command.entries:
            command.reason = f'no compile command in {command.build}/compile_commands.json'
        else:
            keyed.append(command)
    tools = {command.args[0] for command in keyed}
    if len(tools) != 1:
        for command in keyed:
            command.reason = 'the commands do not all run the same clang-tidy'
        return
    tidy = shutil.which(tools.pop())
    llvm = os.path.dirname(os.path.realpath(tidy)) if tidy else ''
    scanner, clang = os.path.join(llvm, 'clang-scan-deps'), os.path.join(llvm, 'clang')
    if not (tidy and os.access(scanner, os.X_OK) and os.access(clang, os.X_OK)):
        for command in keyed:
            command.reason = 'no clang-tidy in PATH with clang and clang-scan-deps beside it'
        return
    version = subprocess.run([tidy, '--version'], capture_output=True, check=True).stdout
    resource_dir = subprocess.run([clang, '-print-resource-dir'], capture_output=True, text=True,
                                  check=True).stdout.strip()

    scans = []
    for number, command in enumerate(keyed):
        for entry, (folder, arguments) in enumerate(command.entries):
            scans.append({'directory': folder, 'file': command.path, 'output': 'x',
                          'arguments': dependency_arguments(arguments, command.before, command.after, resource_dir,
                                                            f'command{number}.entry{entry}')})
    with tempfile.NamedTemporaryFile('w', suffix='.json', encoding='utf-8') as database:
        json.dump(scans, database)
        database.flush()
        scan = subprocess.run([scanner, '-compilation-database', database.name, '-format', 'make', '-mode',
                               'preprocess', '-j', str(jobs)], capture_output=True, text=True, check=False)
    rules = make_rules(scan.stdout)

    contents = {}

    def digest_of(path):
        if path not in contents:
            contents[path] = file_digest(path)
        return contents[path]

    for number, command in enumerate(keyed):
        digest = hashlib.sha256()

        def add(*parts):
            for part in parts:
                data = part if isinstance(part, bytes) else str(part).encode()
                digest.update(len(data).to_bytes(8, 'little') + data)

        add(KEY_FORMAT, version, len(command.args), *command.args)
        folders = {os.path.dirname(command.path)}
        try:
            for entry, (folder, arguments) in enumerate(command.entries):
                files = rules.get(f'command{number}.entry{entry}')
                if not files:
                    raise NoKey('clang-scan-deps listed nothing for it: ' +
                                (scan.stderr.strip().splitlines() or ['no message'])[-1])
                add(folder, len(arguments), *arguments, len(files))
                for file in files:
                    full = os.path.normpath(os.path.join(folder, file))
                    add(file, digest_of(full))
                    command.inputs.append((full, digest_of(full)))
                    folders.add(os.path.dirname(full))
            for config, text in configs_above(sorted(folders)):
                if EXTRA_ARGS.search(text) and command.path.startswith(os.path.dirname(config) + os.sep):
                    raise NoKey(f'{config} sets ExtraArgs, which could change what the compile reads')
                add(config, text)
                command.inputs.append((config, hashlib.sha256(text).digest()))
            command.key = digest.hexdigest()
        except (NoKey, OSError) as error:
            command.reason = str(error)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n', maxsplit=1)[0])
    parser.add_argument('--jobs', type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument('--summary')
    parser.add_argument('cache')
    options = parser.parse_args()

    commands = []
    for args in read_commands(sys.stdin.buffer):
        try:
            commands.append(Command(args))
        except NoKey as error:
            command = Command.__new__(Command)
            command.args, command.file, command.key, command.reason = args, args[-1], None, str(error)
            commands.append(command)
    try:
        make_keys(commands, options.jobs)
    except (OSError, subprocess.CalledProcessError) as error:
        for command in commands:
            command.key, command.reason = None, command.reason or f'no key could be made: {error}'
    for command in commands:
        if command.reason:
            print(f'clang-tidy {command.file}: checked without reuse: {command.reason}', file=sys.stderr)

    os.makedirs(options.cache, exist_ok=True)
    lock = threading.Lock()

    def run(command):
        """'reused', or whether clang-tidy passed."""
        entry = command.key and os.path.join(options.cache, command.key)
        if entry and os.path.exists(entry):
            os.utime(entry)
            return 'reused'
        try:
            done = subprocess.run(command.args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
            status, output = done.returncode, done.stdout.decode(errors='replace')
        except OSError as error:
            status, output = 127, str(error)
        if status != 0:
            with lock:
                print(f'clang-tidy {command.file}:\n{output.rstrip()}', flush=True)
            return 'failed'
        # Kept only when clang-tidy saw what the key covers: not when a file changed while it ran.
        if entry and not DIAGNOSTIC.search(output) and unchanged(command.inputs):
            with open(entry, 'wb'):
                pass
        return 'passed'

    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        outcomes = list(pool.map(run, commands))

    cutoff = time.time() - UNUSED_DAYS * 24 * 3600
    for kept in os.scandir(options.cache):
        if KEY_NAME.fullmatch(kept.name) and kept.stat().st_mtime < cutoff:
            os.remove(kept.path)

    reused = outcomes.count('reused')
    summary = f'clang-tidy: {len(commands) - reused} of {len(commands)} files checked, {reused} reused'
    print(summary)
    if options.summary:
        with open(options.summary, 'w', encoding='utf-8') as note:
            note.write(summary + '\n')
    sys.exit(1 if 'failed' in outcomes else 0)


if __name__ == '__main__':
    main()
