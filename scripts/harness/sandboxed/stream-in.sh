# shellcheck shell=bash
# Unpacks the tar archive on standard input into the run folder RUN, as the user Wine runs as, and makes the
# folder results there when RESULTS is not empty (wine-run.sh --results):
#   bash stream-in.sh RUN RESULTS
set -e
tar -x -C "$1"
if [[ -n $2 ]]; then mkdir "$1/results"; fi
