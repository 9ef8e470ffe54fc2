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
#   --seconds N     the run's time limit, whole seconds above 0 (1200 unless given)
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
harness=$(dirname "${BASH_SOURCE[0]}")
sandboxed=$harness/sandboxed

folder='' results='' how=wine remove='' seconds=1200
while (($#)); do
  case $1 in
  --folder) folder=$(realpath -e "${2:?--folder needs a folder}"); shift 2 ;;
  --results) results=${2:?--results needs a folder}; shift 2 ;;
  --seconds) seconds=${2:-}; shift 2 ;;
  --bash) how=bash; shift ;;
  --remove-prefixes) remove=$(realpath -m "${2:?--remove-prefixes needs a folder}"); shift 2 ;;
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
  if [[ $WINE_RUN_BIND != /* || ! -d $WINE_RUN_BIND ]]; then
    echo "wine-run.sh: WINE_RUN_BIND is not an absolute path of a folder: $WINE_RUN_BIND" >&2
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

# shellcheck source=scripts/harness/restools.sh
source "$harness/restools.sh"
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

# The prefix that every run shows lies among the areas, named after what makes it: the Wine root and the
# session that makes it. When either changes, the next run makes a new one and removes the old.
base=base.$(cat -- "$restools_known_root.stamp" "$sandboxed/session.sh" "$sandboxed/prefix-setup.sh" |
  sha256sum | cut -c1-16)

# Each area records the $WINEPREFIX it serves and is named after its hash. One listing, bounded in count and
# time, says what each folder serves; one call removes what is to go: the areas of prefixes in the folder named
# and every folder that serves no prefix, but the prefix that runs show.
if [[ -n $remove ]]; then
  most=1000
  mapfile -d '' listing < <(as_user --seconds 60 --bind "$areas" --hand "$sandboxed/list-areas.sh" \
    bash /run/restools/list-areas.sh "$areas" | head -z -n $((2 * most + 2)))
  listed=yes
  wait $! || listed=''
  if ((${#listing[@]} > 2 * most)); then
    echo "wine-run.sh: more than $most folders in $areas; none was removed" >&2
    exit 1
  elif [[ -z $listed ]]; then
    echo "wine-run.sh: the folders in $areas could not be listed within 60 s; none was removed" >&2
    exit 1
  fi
  doomed=()
  for ((i = 0; i + 1 < ${#listing[@]}; i += 2)); do
    entry=${listing[i]} served=${listing[i + 1]}
    if ! is_plain_name "$entry" || [[ $entry == "$base" ]]; then continue; fi
    if [[ $served == "$remove" || $served == "$remove"/* ||
      ${#served} -gt 4096 || $entry != "$(area_name "$served")" ]]; then
      doomed+=("$areas/$entry")
    fi
  done
  ((${#doomed[@]} == 0)) || remove_as_user "$areas" "${doomed[@]}" || exit 1
  exit 0
fi

program=$1
shift

# The user's environment: these and nothing else. The prefix and HOME are the run's own (as_user --prefix).
# No TMPDIR: the run has a /tmp of its own, and Wine 10 fails at its start when TMPDIR is set, whatever it says.
environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/run/wine/home WINEPREFIX=/run/wine/prefix
  WINEDEBUG="${WINEDEBUG:--all}" WINEARCH=win32)

# The prefix that runs show, made by the first run that finds none, as that user, with nothing but Wine's own
# programs running; later runs take it read-only. One run makes it while the others wait. The lock lies beside
# the areas, in a folder that only root may change.
if [[ ! -d $areas/$base ]]; then
  (umask 077 && : >>"$areas.lock")
  exec 8>>"$areas.lock"
  flock -w 1200 8 || { echo "wine-run.sh: another run has held $areas.lock for 20 minutes" >&2; exit 1; }
  if [[ ! -d $areas/$base ]]; then
    remove_as_user "$areas" "$areas"/base.*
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
served=$(realpath -m "$WINEPREFIX")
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
  dir=$(dirname "$program")
  find "$dir" -maxdepth 1 -type f -printf '%f\0' |
    tar -c -C "$dir" --null --verbatim-files-from --no-recursion -T - | stream_in
  program=$run/$(basename "$program")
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
# their size in all and the time they take in all. Past a limit nothing more is taken and the run fails.
results_files=1000 results_mib=64 results_seconds=300
take_results() {
  local deadline=$((SECONDS + results_seconds)) budget=$((results_mib * 1024 * 1024)) names name size left status=0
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
    if ! is_plain_name "$name"; then
      printf 'wine-run.sh: %q in results is not a plain file name; it and the rest were not taken\n' "$name" >&2
      return 1
    elif ((left <= 0)); then
      late "$name and the rest"
      return 1
    fi
    status=0
    as_user --seconds "$left" --bind "$run" cat -- "$run/results/$name" | head -c $((budget + 1)) \
      >"$results/$name" || status=$?
    size=$(stat -c %s -- "$results/$name")
    if ((size > budget || status)); then
      rm -f -- "$results/$name"
      if ((size > budget)); then
        echo "wine-run.sh: the files in results hold more than $results_mib MiB in all;" \
          "$name and the rest were not taken" >&2
      elif ((SECONDS >= deadline)); then
        late "$name and the rest"
      else
        echo "wine-run.sh: $name in results could not be read; it and the rest were not taken" >&2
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
