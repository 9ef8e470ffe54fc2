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
