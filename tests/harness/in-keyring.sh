# shellcheck shell=bash
# For wine-run-test.sh: runs COMMAND as a caller whose session keyring holds a key with a secret, and gives the
# run the ids of both (WINE_RUN_ENV); what root finds there afterwards goes into files in DIR: key, secret, keys.
#   keyctl session - bash in-keyring.sh DIR NAME SECRET COMMAND [ARGUMENTS...]
dir=$1 name=$2 secret=$3
shift 3
key=$(keyctl add user "$name" "$secret" @s)
echo "$key" >"$dir/key"
keyring=$(keyctl id @s)
export WINE_RUN_ENV="$WINE_RUN_ENV ROOT_KEY=$key ROOT_KEYRING=$keyring"
"$@"
status=$?
keyctl pipe "$key" >"$dir/secret" 2>&1
keyctl rlist @s >"$dir/keys" 2>&1
exit "$status"
