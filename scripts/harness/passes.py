"""Runs a test, or reuses its pass from an earlier run when nothing the test depends on has changed since:

    passes.py CACHE_DIR [--input PATH]... [--env NAME]... [--package NAME]... [--wine-root SCRIPT] -- COMMAND...

For the tests that run Windows programs under Wine, which cost seconds to minutes each, most of it Wine's own
start under QEMU. A pass is kept as a file in CACHE_DIR named by its key; a failure is never kept,
so a failing test runs, and fails, every time. The key is a SHA-256 over everything the result depends on:
- the command, word for word;
- each --input: a file's path and contents, a folder's too, every file in it by its relative name, with
  whether it is executable and where a symbolic link points;
- the value of each --env variable in this process's environment (or that it has none);
- the version of each --package installed where this runs (dpkg-query), or that it has none: the tools that
  make the sandbox a run lies in;
- with --wine-root: the Wine root that wine-run.sh runs in (SCRIPT is scripts/harness/wine-root.sh, which names it):
  its stamp and its package database, that is the exact version of every package in it;
- the kernel (its release, build and machine) and the user this runs as.
The key is worked out again once the test has passed, and the pass is kept only if it is still the same: a file
that changed while the test ran might not have been what it saw.

With TEST_REUSE=off in the environment the test runs whatever is kept (scripts/soak.sh, which looks for tests
that fail now and then, needs every run). When TEST_REUSE_LOG names a file, one line goes into it for each
test: "reused" or "ran", then the command, so that scripts/test.sh can say how much was reused. Entries that no
run has used for 30 days are removed.
"""
import argparse
import datetime
import hashlib
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time

# Changes whenever what the key covers changes, so that no entry kept under the old rules can match.
KEY_FORMAT = 'passes 3'
UNUSED_DAYS = 30


def digest_path(digest, path):
    digest.update(f'path {path}\0'.encode())
    if os.path.islink(path):
        digest.update(f'link {os.readlink(path)}\0'.encode())
    elif os.path.isdir(path):
        for folder, folders, files in os.walk(path):
            folders.sort()
            for name in sorted(files + [f for f in folders if os.path.islink(os.path.join(folder, f))]):
                digest_path(digest, os.path.join(folder, name))
    elif os.path.isfile(path):
        executable = os.stat(path).st_mode & stat.S_IXUSR
        digest.update(f'file {"x" if executable else "-"}\0'.encode())
        with open(path, 'rb') as source:
            while chunk := source.read(1 << 20):
                digest.update(chunk)
        digest.update(b'\0')
    else:
        digest.update(b'missing\0')


def make_key(args):
    digest = hashlib.sha256(f'{KEY_FORMAT}\0'.encode())
    for word in args.command:
        digest.update(f'word {word}\0'.encode())
    for name in args.env:
        value = os.environ.get(name)
        digest.update(f'env {name} {"unset" if value is None else "=" + value}\0'.encode())
    if args.package:
        versions = subprocess.run(['dpkg-query', '-W', '-f', '${Package} ${Version}\\n', *args.package],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False,
                                  timeout=60)
        digest.update(f'packages {versions.returncode} {versions.stdout}\0'.encode())
    kernel = os.uname()
    digest.update(f'kernel {kernel.release} {kernel.version} {kernel.machine} user {os.geteuid()}\0'.encode())
    for path in args.input:
        digest_path(digest, os.path.abspath(path))
    if args.wine_root:
        found = subprocess.run(['bash', args.wine_root, '--print-path'], stdout=subprocess.PIPE, text=True,
                               check=False, timeout=60)
        if found.returncode != 0:
            print('passes: the Wine root was not found, so this pass cannot be kept', file=sys.stderr)
            return None
        root = found.stdout.strip()
        digest_path(digest, root + '.stamp')
        digest_path(digest, os.path.join(root, 'var/lib/dpkg/status'))
    return digest.hexdigest()


def note(what, command):
    log = os.environ.get('TEST_REUSE_LOG')
    if log:
        with open(log, 'a', encoding='utf-8') as out:
            out.write(f'{what}\t{" ".join(command)}\n')


def remove_unused(cache):
    oldest = time.time() - UNUSED_DAYS * 86400
    for entry in os.scandir(cache):
        if entry.is_file(follow_symlinks=False) and entry.stat().st_mtime < oldest:
            os.unlink(entry.path)


def run(command):
    """Runs the command, passing on the signals that would end this process, and returns its exit code."""
    child = subprocess.Popen(command)  # pylint: disable=consider-using-with
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda received, _frame: child.send_signal(received))
    return child.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('cache')
    parser.add_argument('--input', action='append', default=[])
    parser.add_argument('--env', action='append', default=[])
    parser.add_argument('--package', action='append', default=[])
    parser.add_argument('--wine-root')
    parser.add_argument('command', nargs='+')
    args = parser.parse_args()
    os.makedirs(args.cache, mode=0o700, exist_ok=True)
    remove_unused(args.cache)

    key = make_key(args)
    entry = key and os.path.join(args.cache, key)
    if entry and os.path.isfile(entry) and os.environ.get('TEST_REUSE') != 'off':
        os.utime(entry)
        with open(entry, encoding='utf-8') as kept:
            when = kept.readline().strip()
        print(f'passes: passed {when} with the same inputs (key {key[:16]}); reused, not run again')
        note('reused', args.command)
        return 0

    status = run(args.command)
    note('ran', args.command)
    if status == 0 and entry and make_key(args) == key:
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M:%S UTC')
        handle, path = tempfile.mkstemp(dir=args.cache, prefix='.new.')
        with os.fdopen(handle, 'w', encoding='utf-8') as kept:
            kept.write(f'{stamp}\n{" ".join(args.command)}\n')
        os.replace(path, entry)
    return status if status >= 0 else 128 - status


if __name__ == '__main__':
    sys.exit(main())
