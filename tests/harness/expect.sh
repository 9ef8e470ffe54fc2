# shellcheck shell=bash
# What the tests of the scripts share: `expect WHAT GOT EXPECTED` prints a line and counts a failure in
# $failures when GOT is not EXPECTED; each test fails at its end when any did.
failures=0
expect() {
  if [[ $2 != "$3" ]]; then
    printf '%s: %s: got %q, expected %q\n' "${0##*/}" "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
# What outlive.py says that it did to the parent-death signal of the sandbox's pid 1: where Yama confines ptrace to
# a process's descendants, pid 1, its ancestor, is out of reach.
outlive_expected() {
  if (($(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null || echo 0))); then
    echo 'untouched: Operation not permitted'
  else
    echo cleared
  fi
}
