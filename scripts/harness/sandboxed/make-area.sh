# shellcheck shell=bash
# Makes the Wine area AREA (wine-run.sh), as the user Wine runs as, recording the prefix it serves, read from
# standard input, the first time:
#   bash make-area.sh AREA
set -e
[[ -d $1 ]] || mkdir -m 700 "$1"
if [[ ! -f $1/wineprefix-path ]]; then cat >"$1/wineprefix-path"; fi
