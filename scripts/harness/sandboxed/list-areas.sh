# shellcheck shell=bash
# Lists the Wine areas in AREAS for wine-run.sh --remove-prefixes, as the user Wine runs as: for each entry its
# name and the prefix it serves (empty when it records none, or not as a regular file), each ended by a NUL.
#   bash list-areas.sh AREAS
cd "$1" || exit 1
shopt -s nullglob dotglob
for entry in *; do
  served=""
  if [[ -f $entry/wineprefix-path && ! -L $entry/wineprefix-path ]]; then
    served=$(head -c 4097 -- "$entry/wineprefix-path" | tr -d "\0")
  fi
  printf "%s\0%s\0" "$entry" "$served"
done
