# shellcheck shell=bash
# For restools-test.sh, as the user of the Windows programs: in FOLDER, a small file, a large one, a pipe in
# place of a file, and a folder made read-only with a file in it.
#   bash user-files.sh FOLDER
set -e
cd "$1"
printf "/build/wineprefix\n" >path
head -c 4097 /dev/zero >large
mkfifo pipe
mkdir -p readonly/sub
touch readonly/sub/file
chmod 555 readonly/sub readonly
