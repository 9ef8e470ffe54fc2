#!/usr/bin/env bash
# The Wine half of check_loaded_dlls.py: runs tools one after another in one Wine session, each with the size
# file it reads written first, and Wine's loader trace and exit code of each run into results/.
#   loaded-dlls-session.sh (EXE SIZE_FILE WIDTH HEIGHT)...     (in the run folder, through wine-run.sh --bash)
# Run N leaves results/trace-N.txt and results/status-N.
set -uo pipefail
run=0
while (($# >= 4)); do
  printf '%s\r\n%s\r\n' "$3" "$4" >"$2"
  status=0
  wine "$1" >"results/trace-$run.txt" 2>&1 || status=$?
  echo "$status" >"results/status-$run"
  run=$((run + 1))
  shift 4
done
