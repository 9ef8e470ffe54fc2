# shellcheck shell=bash
# How root deals with the user that Windows programs run as (restools): it runs commands as that user and
# takes back what that user hands it, treating whatever that user can write or start as hostile. Sourced by
# the scripts that run as root: wine-run.sh, setup.sh, demo.sh, screenshots.sh and .ci/run.
#
# as_user [--input] [--seconds N] COMMAND [ARGUMENTS...]
#   Runs COMMAND as restools with nothing of the caller's, and ends everything it starts:
#   - its own PID namespace (util-linux `unshare --pid --fork --kill-child --mount-proc`), with a /proc that
#     shows only its own processes: COMMAND is its first process, and when that ends the kernel kills whatever
#     is left in the namespace; when the caller's side is killed, COMMAND goes with it. No process can leave a
#     PID namespace, so nothing that the call starts outlives it.
#   - that user with its own groups and no capability (`setpriv --reuid --regid --init-groups`), keeping the
#     parent-death signal (`--pdeathsig keep`);
#   - a session of its own (`setsid`), with no controlling terminal: no terminal of the caller's can be opened
#     as /dev/tty or fed input with TIOCSTI;
#   - an empty environment but PATH=/usr/bin:/bin (`env -i`, before the user is changed); it starts in /;
#   - no open file of the caller's: standard input from /dev/null, or with --input a pipe that the caller's
#     `cat` fills from its own standard input; standard output and error are pipes that the caller's `cat`
#     empties; every other descriptor is closed;
#   - with --seconds N, COMMAND is killed after N seconds, and the namespace with it (coreutils `timeout`, on
#     the caller's side).
#   Its exit code is COMMAND's. Run by an ordinary user, COMMAND runs as that user in the same way, without the
#   namespace and the change of user, which need root.
#
# read_user_file FILE MAX
#   Prints a small file that restools controls (read as that user): fails when it holds more than MAX bytes or
#   cannot be read within 10 seconds (a pipe put in its place), so it can neither block nor flood the caller.
#
# is_plain_name NAME
#   Succeeds when NAME names a file inside a folder and nothing else: not empty, not . or .., and no /.

restools_user=restools

# Closes every descriptor above standard error in the calling (sub)shell.
close_descriptors() {
  local fd
  for fd in /proc/"$BASHPID"/fd/*; do
    fd=${fd##*/}
    # The listing's own descriptor is gone by now.
    if ((fd > 2)) && [[ -e /proc/$BASHPID/fd/$fd ]]; then exec {fd}>&-; fi
  done
}

as_user() {
  local input='' seconds=0
  while (($#)); do
    case $1 in
    --input) input=yes; shift ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    *) break ;;
    esac
  done
  local command=(env -i PATH=/usr/bin:/bin timeout -s KILL "$seconds")
  if ((EUID == 0)); then
    # unshare ends when timeout does, whoever kills timeout; COMMAND, the namespace's first process, ends when
    # unshare does (--kill-child), a parent-death signal that the change of user would clear but setpriv keeps.
    command+=(setpriv --pdeathsig KILL -- unshare --pid --fork --kill-child --mount-proc --
      setpriv --reuid="$restools_user" --regid="$restools_user" --init-groups --pdeathsig keep --)
  fi
  command+=(setsid --wait -- "$@")
  (
    cd /
    [[ -n $input ]] || exec </dev/null
    close_descriptors
    # Standard error through one pipe to the caller's standard error, standard output through another.
    {
      {
        if [[ -n $input ]]; then cat | "${command[@]}"; else "${command[@]}"; fi 2>&1 >&3 3>&- | cat >&2 3>&-
      } 3>&1 | cat
    }
  )
}

read_user_file() {
  # Bytes, not characters; a NUL, which bash would drop, counts as one.
  local file=$1 max=$2 text LC_ALL=C
  text=$(as_user --seconds 10 head -c "$((max + 1))" -- "$file" | tr '\0' '?') || return 1
  if ((${#text} > max)); then
    echo "$file holds more than $max bytes" >&2
    return 1
  fi
  printf '%s\n' "$text"
}

is_plain_name() {
  [[ -n $1 && $1 != . && $1 != .. && $1 != */* ]]
}
