#!/usr/bin/env bash
# Reuse never hides a failure, nor a change: scripts/harness/passes.py runs a stand-in test (it counts its runs and
# exits with the status written in a file) again and again, after one change at a time. A pass is reused only
# while the command, every input (a file, a file deep in a folder, whether it is executable), every named
# variable, the version of every named package (the sandbox's tools) and the Wine root's packages stay as they
# were; a failure is never kept; TEST_REUSE=off runs the test whatever is kept; a pass is not kept when an input
# changed while the test ran.
#   passes-test.sh PASSES_PY
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=tests/harness/expect.sh
source "$here/expect.sh"
passes=$(realpath "$1")
# Whatever the caller has (TEST_REUSE=off, say): only the case below that sets it has it.
unset TEST_REUSE TEST_REUSE_LOG
# In the folder CTest runs it in, in the build tree: the stand-ins below must run, and /tmp may be mounted noexec.
scratch=$(mktemp -d "$PWD/passes-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir -p folder/deep root/var/lib/dpkg
echo one >file
echo one >folder/deep/file
echo 'wine 10.0~repack-6' >root/var/lib/dpkg/status
echo stamp >root.stamp
echo 0 >status
: >runs
# A stand-in for scripts/harness/wine-root.sh --print-path, which fails when there is no up-to-date root.
printf '#!/bin/bash\n[[ -f %q.stamp ]] || exit 1\necho %q\n' "$scratch/root" "$scratch/root" >wine-root.sh
# The test: counts its runs, may change an input while it runs, exits with the status in ./status.
cat >test.sh <<'EOF'
#!/bin/bash
echo run >>runs
if [[ -f change-while-running ]]; then echo during >file; rm change-while-running; fi
exit "$(cat status)"
EOF
chmod +x test.sh
# A stand-in for dpkg-query, first in PATH: the versions of the packages it is asked for, from ./versions.
mkdir bin
# shellcheck disable=SC2016 # expanded by the stand-in
printf '#!/bin/bash\nshift 3\nfor p in "$@"; do echo "$p $(cat %q/versions)"; done\n' "$scratch" >bin/dpkg-query
chmod +x bin/dpkg-query
echo 0.8.0 >versions
export PATH=$scratch/bin:$PATH

# Runs the test once through passes.py: prints whether it ran (1) or was reused (0), and its exit code.
attempt() {
  local before after status=0
  before=$(wc -l <runs)
  python3 "$passes" cache --wine-root wine-root.sh --input file --input folder --env TRIAL \
    --package bubblewrap -- ./test.sh \
    "$@" >output 2>&1 || status=$?
  after=$(wc -l <runs)
  echo "$((after - before)) $status"
}

expect "first run" "$(attempt)" "1 0"
expect "nothing changed" "$(attempt)" "0 0"
grep -q '^passes: passed .* reused, not run again$' output || expect "what a reuse says" "$(cat output)" "passed"
expect "another argument" "$(attempt extra)" "1 0"
expect "the first argument again" "$(attempt)" "0 0"

echo two >file
expect "an input file changed" "$(attempt)" "1 0"
echo two >folder/deep/file
expect "a file deep in an input folder changed" "$(attempt)" "1 0"
touch folder/new
expect "a file added to an input folder" "$(attempt)" "1 0"
chmod +x file
expect "an input file made executable" "$(attempt)" "1 0"
expect "a named variable set" "$(TRIAL=1 attempt)" "1 0"
expect "the same value again" "$(TRIAL=1 attempt)" "0 0"
expect "a variable not named" "$(OTHER=1 attempt)" "0 0"
echo 0.11.0 >versions
expect "another version of a sandbox's package" "$(attempt)" "1 0"
expect "that version again" "$(attempt)" "0 0"
echo 'wine 10.0~repack-7' >root/var/lib/dpkg/status
expect "another package in the Wine root" "$(attempt)" "1 0"
echo stamp2 >root.stamp
expect "another Wine root stamp" "$(attempt)" "1 0"
expect "TEST_REUSE=off" "$(TEST_REUSE=off attempt)" "1 0"

echo 3 >status
echo three >file
expect "a failure" "$(attempt)" "1 3"
expect "a failure is never kept" "$(attempt)" "1 3"
echo 0 >status
expect "passing again" "$(attempt)" "1 0"
expect "and then reused" "$(attempt)" "0 0"

echo four >file
touch change-while-running
expect "an input changed while the test ran" "$(attempt)" "1 0"
expect "so that pass was not kept" "$(attempt)" "1 0"
expect "but this one was" "$(attempt)" "0 0"

rm root.stamp
expect "no Wine root: runs" "$(attempt)" "1 0"
expect "no Wine root: runs again" "$(attempt)" "1 0"

exit $((failures > 0))
