#!/usr/bin/env bash
# Builds once, then runs every Windows-side CTest entry (label "wine") N times in a row and prints a tally per
# entry: runs and failures. A test that fails once in N runs is a failing test; this is how to find it. Every
# round runs every entry: none reuses an earlier pass (TEST_REUSE=off, scripts/harness/passes.py).
#   scripts/soak.sh N       (as root on Debian 12 or 13: installs what is missing first)
# The output of each failed run stays in build/soak/ for a look afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-}
if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "soak.sh: how many rounds? A positive whole number, not '$rounds'" >&2
  exit 2
fi

# Set-up on the machine itself, the rest in the Debian 13 root of the toolchain.
# shellcheck source=scripts/harness/enter.sh
source scripts/harness/enter.sh
restools_enter --set-up scripts/soak.sh "$@"
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686

out=build/soak
rm -rf "$out"
mkdir -p "$out"
for round in $(seq "$rounds"); do
  echo "round $round of $rounds"
  TEST_REUSE=off ctest --preset mingw-i686 -L wine --output-junit "$PWD/$out/round-$round.xml" \
    >"$out/round-$round.log" 2>&1 || true
done

python3 - "$out" "$rounds" <<'PY'
import collections, glob, os, sys
import xml.etree.ElementTree as ET
out, rounds = sys.argv[1], int(sys.argv[2])
runs, failures = collections.Counter(), collections.Counter()
for path in sorted(glob.glob(os.path.join(out, "round-*.xml"))):
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name")
        runs[name] += 1
        if case.get("status") not in ("run", None) or case.find("failure") is not None:
            failures[name] += 1
width = max(map(len, runs), default=5)
print(f"{'entry':<{width}}  runs  failures")
for name in sorted(runs):
    print(f"{name:<{width}}  {runs[name]:>4}  {failures[name]:>8}")
missing = rounds * len(runs) - sum(runs.values())
total = sum(failures.values()) + missing
print(f"{'all':<{width}}  {sum(runs.values()):>4}  {total:>8}" + (f"  ({missing} runs missing)" if missing else ""))
sys.exit(1 if total else 0)
PY
