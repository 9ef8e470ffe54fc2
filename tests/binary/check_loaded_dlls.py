"""Runs one tool under Wine with the loader's trace on and checks that every DLL loaded is one of Wine's own.

    check_loaded_dlls.py WINE_RUN EXE INPUT_FILE

WINE_RUN is scripts/harness/wine-run.sh (WINEPREFIX comes from the environment), EXE the tool, INPUT_FILE the name of
the size file the tool reads beside itself. The tool runs from a copy in a fresh directory of its own, first
switching to 800x600, then back to 1024x768, each time in a fresh Wine, and both traces are checked.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LOADED = re.compile(r'^([0-9a-f]+):trace:loaddll:\w+ Loaded L"(.*)" at [0-9A-F]+: (builtin|native)$')
# Wine's own DLLs sit in system32; its common controls 6 also under winsxs, as on Windows.
SYSTEM_DIRS = ('c:\\windows\\system32\\', 'c:\\windows\\winsxs\\')


def run_traced(wine_run, exe, trace_path):
    environment = dict(os.environ, WINEDEBUG='+loaddll')
    # wine-run.sh prints Wine's log on its standard output when it ends; a file, never a pipe, because
    # Wine's helper processes would hold a pipe open.
    with open(trace_path, 'w') as trace:
        return subprocess.run([wine_run, exe], stdout=trace, stderr=subprocess.STDOUT, env=environment,
                              timeout=600).returncode


def trace_findings(trace_path, exe_name):
    findings = []
    tool_threads = set()
    loads = []
    with open(trace_path, encoding='utf-8', errors='replace') as trace:
        for line in trace:
            line = line.rstrip('\n')
            if ':trace:loaddll:' not in line:
                continue
            match = LOADED.match(line)
            if not match:
                findings.append(f'unrecognised loader trace: {line}')
                continue
            thread, path, kind = match.groups()
            # Wine's trace doubles each backslash.
            path = path.replace('\\\\', '\\')
            if path.lower().endswith('\\' + exe_name.lower()):
                tool_threads.add(thread)
                continue
            loads.append((thread, path, kind))
    if not tool_threads:
        findings.append(f'the trace never shows {exe_name} being loaded')
    for thread, path, kind in loads:
        if kind != 'builtin':
            findings.append(f'{path} is loaded as a native DLL')
        elif not path.lower().startswith(SYSTEM_DIRS):
            findings.append(f'{path} is loaded from outside {" and ".join(SYSTEM_DIRS)}')
    tool_dlls = {path.lower().rsplit('\\', 1)[-1] for thread, path, _ in loads if thread in tool_threads}
    if tool_threads and 'user32.dll' not in tool_dlls:
        findings.append(f'the tool never loads user32.dll; it loaded {sorted(tool_dlls)}')
    return findings


def main(wine_run, exe, input_name):
    exe_name = os.path.basename(exe)
    findings = []
    # A folder of root's own (mode 700): wine-run.sh streams the tool's folder to the user it runs as.
    with tempfile.TemporaryDirectory(prefix='loaded-dlls-') as folder:
        tool_folder = os.path.join(folder, 'tool')
        os.mkdir(tool_folder)
        copy = os.path.join(tool_folder, exe_name)
        shutil.copyfile(exe, copy)
        os.chmod(copy, 0o755)
        for step, size in enumerate([(800, 600), (1024, 768)]):
            with open(os.path.join(tool_folder, input_name), 'wb') as out:
                out.write(b'%d\r\n%d\r\n' % size)
            trace_path = os.path.join(folder, f'trace-{step}.txt')
            status = run_traced(wine_run, copy, trace_path)
            if status != 0:
                findings.append(f'{exe_name} switching to {size[0]}x{size[1]} ended with {status}')
            findings += [f'{size[0]}x{size[1]}: {text}' for text in trace_findings(trace_path, exe_name)]
            if findings:
                with open(trace_path, encoding='utf-8', errors='replace') as trace:
                    print(trace.read())
                break
    for text in findings:
        print(f'{exe_name}: {text}')
    if not findings:
        print(f'{exe_name}: only Wine\'s own DLLs were loaded')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
