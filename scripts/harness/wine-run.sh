#!/usr/bin/env bash
# Runs one Windows program under Wine and exits with its exit code:
#   wine-run.sh [--folder DIR] [--results DIR] [--seconds N] [--bash] PROGRAM [ARGUMENTS...]
#   wine-run.sh --remove-prefixes DIR
# As root. The program runs under Wine 10 of the Debian 13 root that set-up makes (wine-root.sh), inside a
# 1024x768 virtual desktop of a Wine prefix of its own, on an X server of its own, as the user Wine runs as, in
# a sandbox of restools.sh's as_user. Everything Wine starts is ended before this returns, so the caller never
# waits on Wine's helper processes. Wine's log comes out on standard output at the end. docs/harness.md says
# what a run is promised and what keeps each promise: the prefix that every run shows, the areas, the run
# folder, what root takes back.
#
#   PROGRAM         a Windows program; when it is a file, the files beside it (not subfolders) are copied
#                   into the run folder with it, and it runs from there
#   --folder DIR    copy the whole of DIR into the run folder instead; PROGRAM and the arguments are then
#                   taken relative to the run folder, which is the program's current folder
#   --results DIR   the files that the program leaves in the folder `results` of its run folder (the relative
#                   Windows path `results`, from its current folder) come back into DIR, made fresh here
#   --seconds N     the run's time limit, whole seconds above 0 (policy's run_seconds unless given)
#   --bash          PROGRAM is a bash script that runs in the same environment instead of a Windows program
#                   (the benchmark's Wine half)
#   --remove-prefixes DIR   removes the area of every $WINEPREFIX inside DIR, and every folder among the areas
#                   that serves no prefix (but the prefix that runs show): for scripts that remove a build
#                   folder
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

folder='' results='' how=wine remove='' seconds=${restools_policy[run_seconds]}
while (($#)); do
  case $1 in
  --folder) folder=$(realpath -e -- "${2:?--folder needs a folder}"); shift 2 ;;
  --results) results=${2:?--results needs a folder}; shift 2 ;;
  --seconds) seconds=${2:-}; shift 2 ;;
  --bash) how=bash; shift ;;
  --remove-prefixes) remove=$(realpath -m -- "${2:?--remove-prefixes needs a folder}"); shift 2 ;;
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

# The results come into a folder made fresh now, before anything runs.
if [[ -z $remove ]]; then
  : "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to use}" "${1:?which program to run}"
  if [[ -n $results ]] && ! mkdir -- "$results" 2>/dev/null; then
    echo "wine-run.sh: --results needs a folder that does not exist yet, in one that does: $results" >&2
    exit 2
  fi
fi

restools_remember || exit 1
areas=$(restools_areas) || exit 1
# What a run here cannot be given, said once, before anything of the run's.
if [[ -z $remove ]]; then
  if ! notice=$(restools_memory_bounded 2>&1); then echo "wine-run.sh: $notice" >&2; fi
  notice=$(restools_native_warning 2>&1)
  if [[ -n $notice ]]; then echo "wine-run.sh: $notice" >&2; fi
fi

# After a failed run: says so when the areas have no room left, which is why many a run fails.
report_full_areas() {
  local blocks size bytes inodes
  read -r blocks size inodes < <(stat -f -c '%a %S %d' -- "$1")
  bytes=$((blocks * size))
  if ((bytes < 1024 * 1024 || inodes < 64)); then
    echo "wine-run.sh: the Wine areas in $1 are full ($((bytes / 1024)) KiB and $inodes inodes free);" \
      "remove old builds' areas with wine-run.sh --remove-prefixes" >&2
  fi
}

# The prefix that every run shows lies among the areas (restools.sh's shown_prefix), one for each version of the
# harness. A run holds its prefix's lock, beside the areas in root's folder, shared until it ends; a prefix that
# runs show goes only while its lock is taken alone, never while a run of any version shows it.
base=$(shown_prefix)
lock_seconds=${restools_policy[lock_seconds]}
# The name of such a prefix, or of one being made, and its lock.
shown_name='^base\.[0-9a-f]{16}(\.new)?$'
base_lock() { echo "$areas.${1%.new}.lock"; }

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
    doomed+=("$areas/$name")
  done
  if ((${#doomed[@]})); then remove_as_user "$areas" "${doomed[@]}" || status=1; fi
  for lock in "${!held[@]}"; do
    rm -f -- "$lock"
    opened=${held[$lock]}
    exec {opened}>&-
  done
  return "$status"
}

# Each area records the $WINEPREFIX it serves and is named after its hash. One listing, bounded in count and
# time, says what each folder serves; one call removes what is to go: the areas of prefixes in the folder named
# and every folder that serves no prefix, but the prefixes that runs show and this version's.
if [[ -n $remove ]]; then
  most=${restools_policy[listing_folders]} listing_seconds=${restools_policy[listing_seconds]}
  mapfile -d '' listing < <(as_user --seconds "$listing_seconds" --bind "$areas" --hand "$sandboxed/list-areas.sh" \
    bash /run/restools/list-areas.sh "$areas" | head -z -n $((2 * most + 2)))
  listed=yes
  wait $! || listed=''
  if ((${#listing[@]} > 2 * most)); then
    echo "wine-run.sh: more than $most folders in $areas; none was removed" >&2
    exit 1
  elif [[ -z $listed ]]; then
    echo "wine-run.sh: the folders in $areas could not be listed within $listing_seconds s; none was removed" >&2
    exit 1
  fi
  doomed=() other_prefixes=()
  for ((i = 0; i + 1 < ${#listing[@]}; i += 2)); do
    entry=${listing[i]} served=${listing[i + 1]}
    if ! is_plain_name "$entry" || [[ $entry == "$base" ]]; then continue; fi
    if [[ $entry =~ $shown_name ]]; then
      other_prefixes+=("$entry")
    elif [[ $served == "$remove" || $served == "$remove"/* ||
      ${#served} -gt 4096 || $entry != "$(area_name "$served")" ]]; then
      doomed+=("$areas/$entry")
    fi
  done
  remove_doomed || exit 1
  exit 0
fi

program=$1
shift

# The user's environment: these and nothing else. The prefix and HOME are the run's own (as_user --prefix).
# No TMPDIR: the run has a /tmp of its own, and Wine 10 fails at its start when TMPDIR is set, whatever it says.
environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/run/wine/home WINEPREFIX=/run/wine/prefix
  WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win32)

# The prefix that runs show, made by the first run that finds none, as that user, with nothing but Wine's own
# programs running; later runs take it read-only. One run makes it while the others wait, and removes first those
# of other versions that no run shows, and what a making of its own that was cut short left. The locks lie beside
# the areas, in a folder that only root may change.
if ! take_lock "$base" -s -w "$lock_seconds"; then
  echo "wine-run.sh: another run has held $(base_lock "$base") alone for $lock_seconds s" >&2
  exit 1
fi
if [[ ! -d $areas/$base ]]; then
  (umask 077 && : >>"$areas.lock")
  exec 8>>"$areas.lock"
  if ! flock -w "$lock_seconds" 8; then
    echo "wine-run.sh: another run has held $areas.lock for $lock_seconds s" >&2
    exit 1
  fi
  if [[ ! -d $areas/$base ]]; then
    doomed=("$areas/$base.new") other_prefixes=()
    for name in "$areas"/base.*; do
      name=${name##*/}
      if [[ $name =~ $shown_name && ${name%.new} != "$base" ]]; then other_prefixes+=("$name"); fi
    done
    remove_doomed
    as_user --bind "$areas" mkdir -m 700 -- "$areas/$base.new"
    status=0
    as_user --text --seconds "$seconds" --make-prefix "$areas/$base.new" --hand "$sandboxed/session.sh" \
      --hand "$sandboxed/prefix-setup.sh" env -C /tmp "${environment[@]}" bash /run/restools/session.sh /tmp make ||
      status=$?
    if ((status)); then
      report_full_areas "$areas"
      echo "wine-run.sh: the Wine prefix that runs show could not be made" >&2
      exit "$status"
    fi
    as_user --bind "$areas" mv -T -- "$areas/$base.new" "$areas/$base"
  fi
  exec 8>&-
fi

# The run's area, made on first use: an area that is ready is root's to read.
served=$(realpath -m -- "$WINEPREFIX")
area=$areas/$(area_name "$served")
if [[ ! -f $area/wineprefix-path ]]; then
  printf '%s\n' "$served" | as_user --input --bind "$areas" --hand "$sandboxed/make-area.sh" \
    bash /run/restools/make-area.sh "$area" || {
    echo "wine-run.sh: the area $area could not be made" >&2
    exit 1
  }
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

# The run sees its run folder and the prefix that runs show, read-only beneath a prefix and HOME of its own, and
# nothing else of the areas.
status=0
as_user --text --seconds "$seconds" --bind "$run" --prefix "$areas/$base" "${extra[@]}" --hand "$sandboxed/session.sh" \
  env -C "$run" "${environment[@]}" bash /run/restools/session.sh "$run" "$how" "$program" "$@" || status=$?
if ((status)); then
  report_full_areas "$areas"
fi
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
