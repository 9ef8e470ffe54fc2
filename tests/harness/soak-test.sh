#!/usr/bin/env bash
# scripts/soak.sh takes only a positive whole number of rounds, and refuses anything else at once, before it
# sets up or builds anything.
#   soak-test.sh SOAK_SH
set -euo pipefail
failures=0
for rounds in abc 0 -1 1.5 '' 07 '3 4'; do
  output=$(timeout 10 bash "$1" "$rounds" 2>&1) && status=0 || status=$?
  expected="2 soak.sh: how many rounds? A positive whole number, not '$rounds'"
  if [[ "$status $output" != "$expected" ]]; then
    printf 'soak-test.sh: %q: got %q, expected %q\n' "$rounds" "$status $output" "$expected"
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "soak.sh: refuses what is not a positive whole number"
