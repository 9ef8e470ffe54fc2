#!/usr/bin/env bash
# Runs one Windows program under Wine and exits with its exit code:
#   wine-run.sh [--folder DIR] [--results DIR] [--seconds N] [--bash] PROGRAM [ARGUMENTS...]
# As root. The program runs under Wine 10 of the Wine root, on a 1024x768 desktop and an X server of its own, as
# the user Wine runs as, in a sandbox of restools.sh's as_user; everything Wine starts ends before this returns,
# and Wine's log comes out on standard output at the end. docs/harness.md ("A run of wine-run.sh") says what a
# run is promised and what keeps each promise.
#
#   PROGRAM         a Windows program; when it is a file, the files beside it (not subfolders) are copied
#                   into the run folder with it, and it runs from there
#   --folder DIR    copy the whole of DIR into the run folder instead; PROGRAM and the arguments are then
#                   taken relative to the run folder, which is the program's current folder
#   --results DIR   the files that the program leaves in the folder `results` of its run folder (the relative
#                   Windows path `results`, from its current folder) come back into DIR, made fresh here
#   --seconds N     the run's time limit, whole seconds above 0 (policy's run_seconds unless given)
#   --bash          PROGRAM is a bash script that runs in the same environment instead of a Windows program
#                   (the Wine half of the benchmark and of the loaded-DLL check)
# The run's session gets a fixed environment: PATH, HOME, WINEPREFIX, WINEDEBUG, WINEARCH and the NAME=VALUE
# words of WINE_RUN_ENV. WINE_RUN_BIND may name one more folder (absolute) that the run sees, read and write:
# the full disk's.
set -euo pipefail
if ((EUID != 0)); then
  echo "wine-run.sh: run it as root: Windows programs run as another user" >&2
  exit 2
fi
# In a mount namespace of its own, where the run folder is mounted. exec keeps the process, and with it $$.
if [[ ${RESTOOLS_RUN_NAMESPACE:-} != "$$" ]]; then
  RESTOOLS_RUN_NAMESPACE=$$ exec unshare --mount --propagation private -- bash "$0" "$@"
fi
harness=$(dirname -- "${BASH_SOURCE[0]}")
sandboxed=$harness/sandboxed
# shellcheck source=scripts/harness/restools.sh
source "$harness/restools.sh"

folder='' results='' how=wine seconds=${restools_policy[run_seconds]}
while (($#)); do
  case $1 in
  --folder) folder=$(realpath -e -- "${2:?--folder needs a folder}"); shift 2 ;;
  --results) results=${2:?--results needs a folder}; shift 2 ;;
  --seconds) seconds=${2:-}; shift 2 ;;
  --bash) how=bash; shift ;;
  *) break ;;
  esac
done
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "wine-run.sh: --seconds needs a positive whole number, not '$seconds'" >&2
  exit 2
fi

# WINE_RUN_ENV's words are NAME=VALUE, never a command for env. `read` takes one line.
if [[ ${WINE_RUN_ENV:-} == *$'\n'* ]]; then
  echo "wine-run.sh: WINE_RUN_ENV holds a line break" >&2
  exit 2
fi
read -ra words <<<"${WINE_RUN_ENV:-}"
for word in "${words[@]}"; do
  if [[ ! $word =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; then
    echo "wine-run.sh: WINE_RUN_ENV word '$word' is not NAME=VALUE" >&2
    exit 2
  fi
done
extra=()
if [[ -n ${WINE_RUN_BIND:-} ]]; then
  if [[ ! -d $WINE_RUN_BIND || $(realpath -e -- "$WINE_RUN_BIND") != "$WINE_RUN_BIND" ]]; then
    echo "wine-run.sh: WINE_RUN_BIND is not the absolute path of a folder as it is, normalised and through no" \
      "symbolic link: $WINE_RUN_BIND" >&2
    exit 2
  fi
  extra=(--bind "$WINE_RUN_BIND")
fi

: "${1:?which program to run}"
# The results come into a folder made fresh now, before anything runs.
if [[ -n $results ]] && ! mkdir -- "$results" 2>/dev/null; then
  echo "wine-run.sh: --results needs a folder that does not exist yet, in one that does: $results" >&2
  exit 2
fi

restools_remember || exit 1
prefixes=$(restools_prefixes) || exit 1
# What a run here cannot be given, said once, before anything of the run's.
if ! notice=$(restools_memory_bounded 2>&1); then echo "wine-run.sh: $notice" >&2; fi
notice=$(restools_native_warning 2>&1)
if [[ -n $notice ]]; then echo "wine-run.sh: $notice" >&2; fi

# The prefix that every run shows, one for each version of the harness (restools.sh's shown_prefix). A run holds
# its lock, beside the shown prefixes' folder in root's, shared until it ends; a shown prefix goes only while its
# lock is taken alone, never while a run of any version shows it.
base=$(shown_prefix)
lock_seconds=${restools_policy[lock_seconds]}
# The name of such a prefix, or of one being made, and its lock.
shown_name='^base\.[0-9a-f]{16}(\.new)?$'
base_lock() { echo "$prefixes.${1%.new}.lock"; }

# Opens the lock of the prefix named $1 on a new descriptor, named in $opened, and takes it: shared (-s) or alone
# (-x -n), then checks that it is still the file of that name (a remover unlinks the lock of a prefix it removes);
# else takes the one now there.
take_lock() {
  local lock mask
  lock=$(base_lock "$1")
  while :; do
    mask=$(umask)
    umask 077
    exec {opened}>>"$lock"
    umask "$mask"
    if ! flock "${@:2}" "$opened"; then
      exec {opened}>&-
      return 1
    fi
    if [[ /dev/fd/$opened -ef $lock ]]; then return 0; fi
    exec {opened}>&-
  done
}

# Removes in one call the paths in doomed, and each prefix that runs show named in other_prefixes (those of other
# versions, or left half made) whose lock no run holds, with its lock.
remove_doomed() {
  local name lock opened status=0
  local -A held=()
  for name in "${other_prefixes[@]}"; do
    lock=$(base_lock "$name")
    if [[ -z ${held[$lock]:-} ]]; then
      take_lock "$name" -x -n || continue
      held[$lock]=$opened
    fi
    doomed+=("$prefixes/$name")
  done
  if ((${#doomed[@]})); then remove_as_user "$prefixes" "${doomed[@]}" || status=1; fi
  for lock in "${!held[@]}"; do
    rm -f -- "$lock"
    opened=${held[$lock]}
    exec {opened}>&-
  done
  return "$status"
}

program=$1
shift

# The user's environment: these and nothing else. The prefix and HOME are the run's own (as_user --prefix).
# No TMPDIR: the run has a /tmp of its own, and Wine 10 fails at its start when TMPDIR is set, whatever it says.
environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/run/wine/home WINEPREFIX=/run/wine/prefix
  WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win32)

# The prefix that runs show, made by the first run that finds none, as that user, with nothing but Wine's own
# programs running; later runs take it read-only. One run makes it while the others wait, and removes first those
# of other versions that no run shows, and what a making of its own that was cut short left.
if ! take_lock "$base" -s -w "$lock_seconds"; then
  echo "wine-run.sh: another run has held $(base_lock "$base") alone for $lock_seconds s" >&2
  exit 1
fi
if [[ ! -d $prefixes/$base ]]; then
  (umask 077 && : >>"$prefixes.lock")
  exec 8>>"$prefixes.lock"
  if ! flock -w "$lock_seconds" 8; then
    echo "wine-run.sh: another run has held $prefixes.lock for $lock_seconds s" >&2
    exit 1
  fi
  if [[ ! -d $prefixes/$base ]]; then
    doomed=("$prefixes/$base.new") other_prefixes=()
    for name in "$prefixes"/base.*; do
      name=${name##*/}
      if [[ $name =~ $shown_name && ${name%.new} != "$base" ]]; then other_prefixes+=("$name"); fi
    done
    remove_doomed
    as_user --bind "$prefixes" mkdir -m 700 -- "$prefixes/$base.new"
    status=0
    as_user --text --seconds "$seconds" --make-prefix "$prefixes/$base.new" --hand "$sandboxed/session.sh" \
      --hand "$sandboxed/prefix-setup.sh" env -C /tmp "${environment[@]}" bash /run/restools/session.sh /tmp make ||
      status=$?
    if ((status)); then
      echo "wine-run.sh: the Wine prefix that runs show could not be made" >&2
      exit "$status"
    fi
    as_user --bind "$prefixes" mv -T -- "$prefixes/$base.new" "$prefixes/$base"
  fi
  exec 8>&-
fi

# The run folder: a tmpfs of that user's on a folder of root's, in this run's mount namespace alone.
run=${restools_policy[run_mount]}
mount -t tmpfs -o "size=${restools_policy[run_size]},nr_inodes=${restools_policy[run_files]},mode=0700,nosuid,nodev" \
  -o "uid=$(id -u "${restools_policy[user]}"),gid=$(id -g "${restools_policy[user]}")" restools-run "$run"

# What the program needs, streamed in as a tar archive, and the folder for its results.
stream_in() {
  as_user --input --bind "$run" --hand "$sandboxed/stream-in.sh" bash /run/restools/stream-in.sh "$run" "$results"
}
if [[ -n $folder ]]; then
  tar -c -C "$folder" . | stream_in
elif [[ -f $program ]]; then
  dir=$(dirname -- "$program")
  find "$dir" -maxdepth 1 -type f -printf '%f\0' |
    tar -c -C "$dir" --null --verbatim-files-from --no-recursion -T - | stream_in
  program=$run/$(basename -- "$program")
elif [[ -n $results ]]; then
  as_user --bind "$run" mkdir "$run/results"
fi
environment+=("${words[@]}")

# The run sees its run folder and the prefix that runs show, read-only beneath a prefix and HOME of its own.
status=0
as_user --text --seconds "$seconds" --bind "$run" --prefix "$prefixes/$base" "${extra[@]}" --hand "$sandboxed/session.sh" \
  env -C "$run" "${environment[@]}" bash /run/restools/session.sh "$run" "$how" "$program" "$@" || status=$?
if ((status == 137)); then
  echo "wine-run.sh: the run was killed: its time limit is $seconds s" >&2
fi

# The regular files that the program left in results/, read as that user, within limits on their number,
# their size in all and the time they take in all. Past a limit nothing more is taken and the run fails. Their
# names, which the program chose, are said as printf %q quotes them: never a control character.
results_files=${restools_policy[results_files]} results_bytes=${restools_policy[results_bytes]}
results_seconds=${restools_policy[results_seconds]}
take_results() {
  local deadline=$((SECONDS + results_seconds)) budget=$results_bytes names name shown size left status=0
  late() { echo "wine-run.sh: reading results took more than $results_seconds s; $1 were not taken" >&2; }
  mapfile -d '' names < <(as_user --seconds "$results_seconds" --bind "$run" \
    find "$run/results" -mindepth 1 -maxdepth 1 -type f -printf '%f\0' | head -z -n $((results_files + 1)))
  wait $! || status=$?
  if ((${#names[@]} > results_files)); then
    echo "wine-run.sh: the program left more than $results_files files in results; none was taken" >&2
    return 1
  elif ((status)); then
    if ((SECONDS >= deadline)); then late "they"; else echo "wine-run.sh: results could not be listed" >&2; fi
    return 1
  fi
  for name in "${names[@]}"; do
    left=$((deadline - SECONDS))
    printf -v shown %q "$name"
    if ! is_plain_name "$name"; then
      echo "wine-run.sh: $shown in results is not a plain file name; it and the rest were not taken" >&2
      return 1
    elif ((left <= 0)); then
      late "$shown and the rest"
      return 1
    fi
    status=0
    as_user --seconds "$left" --bind "$run" cat -- "$run/results/$name" | head -c $((budget + 1)) \
      >"$results/$name" || status=$?
    size=$(stat -c %s -- "$results/$name")
    if ((size > budget || status)); then
      rm -f -- "$results/$name"
      if ((size > budget)); then
        echo "wine-run.sh: the files in results hold more than $((results_bytes >> 20)) MiB in all;" \
          "$shown and the rest were not taken" >&2
      elif ((SECONDS >= deadline)); then
        late "$shown and the rest"
      else
        echo "wine-run.sh: $shown in results could not be read; it and the rest were not taken" >&2
      fi
      return 1
    fi
    budget=$((budget - size))
  done
}
if [[ -n $results ]]; then
  take_results || status=1
fi
exit "$status"
