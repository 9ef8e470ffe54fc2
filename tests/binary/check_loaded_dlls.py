"""Runs both tools under Wine with the loader's trace on and checks that every DLL loaded is one of Wine's own.

    check_loaded_dlls.py WINE_RUN SESSION_SCRIPT TOOL_DIR

WINE_RUN is scripts/harness/wine-run.sh, SESSION_SCRIPT loaded-dlls-session.sh, TOOL_DIR the folder of the tools.
In one Wine session, from copies of the tools in a folder of their own, each tool switches to 800x600 and then back
to 1024x768, with the size file it reads written before each run; every run's trace is checked.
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


# Each run: the tool, the size file it reads beside itself, the size written there.
RUNS = [(tool, input_name, size)
        for tool, input_name in (('resapply.exe', 'ScreenArea_New.txt'), ('resrevert.exe', 'ScreenArea_Old.txt'))
        for size in ((800, 600), (1024, 768))]


def run_session(wine_run, script, folder, results, log_path):
    """All runs in one wine-run.sh session, whose output lands in log_path: a file, never a pipe, because Wine's
    helper processes would hold a pipe open."""
    environment = dict(os.environ, WINEDEBUG='+loaddll')
    arguments = [word for tool, input_name, size in RUNS for word in (tool, input_name, str(size[0]), str(size[1]))]
    with open(log_path, 'w') as log:
        return subprocess.run([wine_run, '--folder', folder, '--results', results, '--bash',
                               os.path.basename(script), *arguments],
                              stdout=log, stderr=subprocess.STDOUT, env=environment, timeout=600).returncode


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


def main(wine_run, script, tool_dir):
    findings = []
    # A folder of root's own (mode 700): wine-run.sh streams the tools' folder to the user it runs as.
    with tempfile.TemporaryDirectory(prefix='loaded-dlls-') as work:
        folder = os.path.join(work, 'tools')
        os.mkdir(folder)
        for tool in ('resapply.exe', 'resrevert.exe'):
            shutil.copyfile(os.path.join(tool_dir, tool), os.path.join(folder, tool))
        shutil.copyfile(script, os.path.join(folder, os.path.basename(script)))
        results = os.path.join(work, 'results')
        log_path = os.path.join(work, 'wine-run.log')
        status = run_session(wine_run, script, folder, results, log_path)
        if status != 0:
            findings.append(f'the session ended with {status}')
        for run, (tool, _, size) in enumerate(RUNS):
            shown = f'{tool} switching to {size[0]}x{size[1]}'
            trace_path = os.path.join(results, f'trace-{run}.txt')
            status_path = os.path.join(results, f'status-{run}')
            if not os.path.exists(status_path):
                findings.append(f'{shown}: never ran')
                break
            with open(status_path) as status_file:
                run_status = status_file.read().strip()
            run_findings = [] if run_status == '0' else [f'ended with {run_status}']
            run_findings += trace_findings(trace_path, tool)
            findings += [f'{shown}: {text}' for text in run_findings]
            if run_findings:
                with open(trace_path, encoding='utf-8', errors='replace') as trace:
                    print(trace.read())
                break
        if findings:
            with open(log_path, encoding='utf-8', errors='replace') as log:
                print(log.read())
    for text in findings:
        print(text)
    if not findings:
        print('resapply.exe, resrevert.exe: only Wine\'s own DLLs were loaded')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:]))
