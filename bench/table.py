"""Prints bench/run.sh's results as one table. Reads WORK_DIR/results and WORK_DIR/wine/wine-results (key=value
lines, the second written under Wine as another user and handed back by wine-run.sh) and hyperfine's JSON
files."""
import json
import os
import sys

work = sys.argv[1]
values = {}
for name in ('results', 'wine/wine-results'):
    if os.path.exists(os.path.join(work, name)):
        with open(os.path.join(work, name)) as lines:
            for line in lines:
                key, _, value = line.rstrip('\n').partition('=')
                values[key] = value


def timing(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return {}
    with open(path) as data:
        return {result['command']: result for result in json.load(data)['results']}


def number(key):
    try:
        return float(values.get(key, ''))
    except ValueError:
        return 0.0


def ratio(first, second):
    return f'{first / second:.3f}' if first and second else 'n/a'


rows = []
tool, minimal = number('callgrind_resapply'), number('callgrind_minimal')
if tool and minimal:
    rows.append(('(a) instructions, callgrind', f'{tool:,.0f}', f'{minimal:,.0f}',
                 f'{ratio(tool, minimal)} (at most 1.05: {"yes" if tool / minimal <= 1.05 else "NO"})'))
else:
    rows.append(('(a) instructions, callgrind', 'n/a', 'n/a',
                 f'valgrind failed: {(values.get("callgrind_failure") or "no count").rstrip(":")}'))
tool, minimal = number('syscalls_resapply'), number('syscalls_minimal')
if tool and minimal:
    rows.append(('(a) system calls of the run (QEMU trace), median of 3', f'{tool:,.0f}', f'{minimal:,.0f}',
                 f'{ratio(tool, minimal)} (at most 1.05: {"yes" if tool / minimal <= 1.05 else "NO"})'))

wall = timing('wine/wall.json')
if 'resapply' in wall and 'minimal' in wall:
    t, m = wall['resapply'], wall['minimal']
    rows.append(('(b) wall time, 20 runs, mean', f'{t["mean"] * 1000:.0f} ms', f'{m["mean"] * 1000:.0f} ms',
                 f'{ratio(t["mean"], m["mean"])} (min/min {ratio(t["min"], m["min"])}, '
                 f'max/max {ratio(t["max"], m["max"])})'))
else:
    rows.append(('(b) wall time', 'n/a', 'n/a', 'hyperfine under Wine did not finish'))

native = timing('native-read.json')
if 'big' in native and 'small' in native:
    b, s = native['big'], native['small']
    rows.append(('(c) native read, 200 MB vs 10 B file, mean', f'{b["mean"] * 1e6:.0f} us', f'{s["mean"] * 1e6:.0f} us',
                 ratio(b['mean'], s['mean'])))
rows.append(('(c) native read, peak memory', f'{number("native_peak_kb_big"):,.0f} KiB',
             f'{number("native_peak_kb_tool"):,.0f} KiB', ratio(number('native_peak_kb_big'), number('native_peak_kb_tool'))))
wine = timing('wine/wine-read.json')
if 'big' in wine and 'small' in wine:
    b, s = wine['big'], wine['small']
    rows.append(('(c) resapply under Wine, 200 MB vs 10 B, mean of 5', f'{b["mean"] * 1000:.0f} ms',
                 f'{s["mean"] * 1000:.0f} ms', ratio(b['mean'], s['mean'])))
rows.append(('(c) resapply under Wine, peak memory', f'{number("wine_peak_kb_big"):,.0f} KiB',
             f'{number("wine_peak_kb_tool"):,.0f} KiB', ratio(number('wine_peak_kb_big'), number('wine_peak_kb_tool'))))

header = ('measure', 'resapply (or 200 MB file)', 'minimal.c (or 10-byte file)', 'ratio')
widths = [max(len(row[i]) for row in rows + [header]) for i in range(4)]
for row in [header, tuple('-' * width for width in widths)] + rows:
    print(' | '.join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
