# shellcheck shell=bash
# Removes each PATH as the user of the Windows programs, with the write bits restored first, so that a folder
# that user made read-only goes too (restools.sh's remove_as_user hands it in):
#   bash remove.sh PATH...
chmod -R u+rwX -- "$@" 2>/dev/null
rm -rf -- "$@"
