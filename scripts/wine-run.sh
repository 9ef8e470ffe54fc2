#!/usr/bin/env bash
# Runs one Windows program under Wine and exits with its exit code:
#   wine-run.sh [--folder DIR] [--results DIR] [--seconds N] [--bash] PROGRAM [ARGUMENTS...]
#   wine-run.sh --remove-prefixes DIR
# The program runs under Wine 10 of the Debian 13 root that set-up makes (scripts/wine-root.sh), inside a
# 1024x768 virtual desktop of a Wine prefix of its own, on an X server of its own. Everything Wine starts is
# ended before this returns, so the caller never waits on Wine's helper processes. Wine's log comes out on
# standard output at the end.
#
# Prefixes. Every run starts from the same prefix, made once per Wine root (by the first run that finds none,
# some 640 MB) and shared read-only; what a run changes in it, and its HOME, lie in a tmpfs of the run's own
# (as_user --prefix), bounded, and go when the run ends. So runs keep nothing between them, a run of one
# $WINEPREFIX never waits for another, and an area costs only its run folders while they last. $WINEPREFIX
# names the area, in which the run folders of its runs lie, and which --remove-prefixes removes.
#
# Trust model. The caller is root (the README's commands) or an ordinary user. Windows programs never run as
# root (Wine as root ignores read-only files): as root, this runs them as the ordinary user "restools" and
# treats whatever that user can write or start as hostile. Each promise and what keeps it:
# - Every command of that user's runs through `as_user` (restools-user.sh), in a bubblewrap sandbox of its own
#   that ends with it and with its caller: its own PID, IPC, network, UTS and cgroup namespaces, no further
#   user namespace, no capability and no new privileges, limits on processes, address space and file size, a
#   cgroup that bounds its memory in all (where the machine has cgroups; otherwise this says so), a system call
#   filter, an empty session keyring, a small /tmp and /dev/shm of its own bounded in files too, no terminal
#   and no pseudo-terminal, an empty environment, only pipes of root's, and a time limit. Nothing a run starts
#   outlives it, and no run reaches another's X server, sockets or shared memory. The top of
#   restools-user.sh says which tool and flag keeps which promise.
# - A run sees of that user's folders only its own run folder and, read-only, the prefix that runs show.
#   Another run's folders, cookie and results are out of its sight, and so is the lock of the prefix's making.
# - Root never writes into, copies into or runs from that user's folders. As root the areas lie in
#   /var/lib/restools/wine-run, a tmpfs limited in size and inodes that set-up mounts (mode 700, that user's),
#   so root's disk keeps its space: <areas>/base.<hash> is the prefix that runs show, <areas>/<hash of
#   $WINEPREFIX>/ records the prefix it serves. The run folder is /var/lib/restools/run, where each run mounts a
#   tmpfs of that user's (1 GiB, 65,536 files) over a folder of root's, in its own mount namespace, so runs at
#   once each see their own. Root streams files in (`tar -c | as_user tar -x`), that user runs them there, and
#   root takes results back as streams that it writes into a folder of its own, made
#   fresh before the program runs.
# - What root takes back cannot hurt it: the run's output and Wine's log only as visible text (no control
#   character but newline and tab), at most 16 MiB; results only by plain names (not empty, not . or .., no /),
#   only regular files, at most 1,000 files and 64 MiB in all, read within 300 s in all; the areas' own files
#   read with limits on size, count and time.
# - Every run ends within N seconds (--seconds, by default 1200); 0 is refused.
# - Clean-up restores the write bits first, as that user, so a folder the program made read-only is still
#   removed; one that fails is reported and holds up no later run.
# - The run's session gets a fixed environment: PATH, HOME, WINEPREFIX, WINEDEBUG, WINEARCH and the
#   NAME=VALUE words of WINE_RUN_ENV. Its X server takes only clients that know a cookie in the run folder.
#   WINE_RUN_BIND may name one more folder (absolute) that the run sees, read and write: the full disk's.
# - 32-bit programs run under the Wine root's QEMU, registered in the sandbox's own binfmt_misc, wherever the
#   kernel lets a sandbox do so, and the system call filter refuses the 32-bit ABI itself; where it does not
#   (before Linux 6.7) they run natively, and this says what that costs (restools-user.sh).
# - Each run folder is a tmpfs of its own, bounded in size and in files, that root mounts in a mount namespace of
#   the run's own: no run can fill the areas or another run's folder, and however a run ends (killed with
#   SIGKILL too), its folder goes with the last of its processes.
# Run by an ordinary user, all of this runs as that user, with the areas in ~/wine-run, in the same sandbox
# where the kernel lets ordinary users make user namespaces.
#
#   PROGRAM         a Windows program; when it is a file, the files beside it (not subfolders) are copied
#                   into the run folder with it, and it runs from there
#   --folder DIR    copy the whole of DIR into the run folder instead; PROGRAM and the arguments are then
#                   taken relative to the run folder, which is the program's current folder
#   --results DIR   the files that the program leaves in the folder `results` of its run folder (the relative
#                   Windows path `results`, from its current folder) come back into DIR, made fresh here
#   --seconds N     the run's time limit, whole seconds above 0
#   --bash          PROGRAM is a bash script that runs in the same environment instead of a Windows program
#                   (the benchmark's Wine half)
#   --remove-prefixes DIR   removes the area of every $WINEPREFIX inside DIR, and every folder among the areas
#                   that serves no prefix (but the prefix that runs show): for scripts that remove a build
#                   folder
set -euo pipefail

# As root, in a mount namespace of its own (see "Each run folder" above). exec keeps the process, and with it $$.
if ((EUID == 0)) && [[ ${RESTOOLS_RUN_NAMESPACE:-} != "$$" ]]; then
  RESTOOLS_RUN_NAMESPACE=$$ exec unshare --mount --propagation private -- bash "$0" "$@"
fi

# Makes the prefix that every run shows (see "Prefixes" above), in $WINEPREFIX, with the X server up.
# shellcheck disable=SC2317 # run by the user's shell
prefix_setup() {
  wineboot -i
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
  # No debugger on a crash: the program's own failure report must come up instead.
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
  wineserver -w
  # Wine's own fonts (Marlett draws the caption buttons) from fonts-wine: a prefix here does not find them where
  # the package puts them, so they go where Windows keeps its fonts.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
}

# The run itself, as the user Wine runs as, in the run folder ($1); the rest: how (wine, bash, or make: the
# prefix), PROGRAM, its arguments. That user's shell gets this function and prefix_setup as its command.
# shellcheck disable=SC2317 # run by the user's shell
session() {
  set -euo pipefail
  local run=$1 how=$2
  shift 2
  cd "$run"

  # Not local: the trap runs when the shell ends, after this function has returned.
  log=$run/wine.log xvfb_pid=''
  : >"$log"
  # shellcheck disable=SC2317 # called by the trap
  finish() {
    # Wine's programs and its server, with SIGKILL (their executable is Wine's loader, or QEMU running it, or
    # the server's). Ended any gentler way, or left to end by themselves, the driver hosts (winedevice.exe) die
    # of a segmentation fault in Wine's exit under QEMU, which QEMU reports ("qemu: uncaught target signal 11"):
    # harmless, but alarming on a green run. So Wine's server is started persistent below, and a crash that
    # shows is a real one. Nothing of the prefix outlives the run, so the server need not save the registry, as
    # it does when asked to end (wineserver -k, which took over two seconds a run).
    # All are stopped before any is killed, so that none sees another go.
    local process wine_processes=()
    for process in /proc/[0-9]*; do
      case $(readlink "$process/exe" 2>/dev/null) in
      /usr/lib/wine/wine | /usr/bin/qemu-i386 | /usr/lib/wine/wineserver32 | /usr/lib/wine/wineserver64)
        wine_processes+=("${process#/proc/}")
        ;;
      esac
    done
    if ((${#wine_processes[@]})); then
      kill -STOP "${wine_processes[@]}" 2>/dev/null || true
      kill -KILL "${wine_processes[@]}" 2>/dev/null || true
    fi
    if [[ -n $xvfb_pid ]]; then
      kill "$xvfb_pid" 2>/dev/null || true
      wait "$xvfb_pid" 2>/dev/null || true
    fi
    cat "$log"
  }
  trap finish EXIT

  # A private X server that takes only clients with this cookie. It reads every cookie in the file whatever
  # display it names; the display number comes back on a file descriptor once it is ready.
  export XAUTHORITY=$run/.Xauthority
  # The X servers' socket folder, in the run's own /tmp: Xvfb, not being root, does not make it.
  mkdir -m 1777 /tmp/.X11-unix
  local cookie
  cookie=$(mcookie)
  : >"$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1280x1024x24 -nolisten tcp \
    3>"$run/display" >"$run/xvfb.log" 2>&1 &
  xvfb_pid=$!
  until [[ -s $run/display ]]; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$run/xvfb.log"; echo "wine-run.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  DISPLAY=":$(cat "$run/display")"
  export DISPLAY
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"

  if [[ $how == make ]]; then
    # Wine's output while it makes a prefix is shown only when that fails.
    prefix_setup >>"$log" 2>&1
    : >"$log"
    return
  fi

  # Wine's server, and with it Wine's own programs, stay until finish ends them (see there).
  wineserver -p

  local status=0
  if [[ $how == bash ]]; then
    bash "$@" || status=$?
  else
    wine "$@" >>"$log" 2>&1 || status=$?
  fi
  return "$status"
}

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

# shellcheck source=scripts/restools-user.sh
source "$(dirname "${BASH_SOURCE[0]}")/restools-user.sh"
restools_remember || exit 1
areas=$(restools_areas) || exit 1
# What a run here cannot be given, said once, before anything of the run's.
if [[ -z $remove ]]; then
  if ! restools_memory_bounded; then
    echo "wine-run.sh: no memory cgroup can be made here: the run's memory is bounded only per process" >&2
  fi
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

# The prefix that every run shows lies among the areas, named after what makes it: the Wine root and the steps
# of prefix_setup. When either changes, the next run makes a new one and removes the old.
base=base.$({ cat -- "$restools_known_root.stamp"; declare -f prefix_setup; } | sha256sum | cut -c1-16)

# Each area records the $WINEPREFIX it serves and is named after its hash; its run folders go with it. One
# listing, bounded in count and time, says what each folder serves; one call removes what is to go: the areas
# of prefixes in the folder named and every folder that serves no prefix, but the prefix that runs show.
if [[ -n $remove ]]; then
  most=1000
  # shellcheck disable=SC2016 # expanded by the user's shell
  mapfile -d '' listing < <(as_user --seconds 60 --bind "$areas" bash -c '
    cd "$1" || exit 1
    shopt -s nullglob dotglob
    for entry in *; do
      served=""
      if [[ -f $entry/wineprefix-path && ! -L $entry/wineprefix-path ]]; then
        served=$(head -c 4097 -- "$entry/wineprefix-path" | tr -d "\0")
      fi
      printf "%s\0%s\0" "$entry" "$served"
    done' - "$areas" | head -z -n $((2 * most + 2)))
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
# The user's shell runs these two functions of this script's.
session_command="$(declare -f session prefix_setup)"'
session "$@"'

# The prefix that runs show, made by the first run that finds none, as that user, with nothing but Wine's own
# programs running; later runs take it read-only. One run makes it while the others wait. The lock lies beside
# the areas, in a folder that only their owner (root, or the user running this) may change.
if [[ ! -d $areas/$base ]]; then
  (umask 077 && exec 8>>"$areas.lock")
  exec 8>>"$areas.lock"
  flock -w 1200 8 || { echo "wine-run.sh: another run has held $areas.lock for 20 minutes" >&2; exit 1; }
  if [[ ! -d $areas/$base ]]; then
    remove_as_user "$areas" "$areas"/base.*
    as_user --bind "$areas" mkdir -m 700 -- "$areas/$base.new"
    status=0
    as_user --text --seconds "$seconds" --make-prefix "$areas/$base.new" env -C /tmp "${environment[@]}" \
      bash -c "$session_command" wine-run /tmp make || status=$?
    if ((status)); then
      report_full_areas "$areas"
      echo "wine-run.sh: the Wine prefix that runs show could not be made" >&2
      exit "$status"
    fi
    as_user --bind "$areas" mv -T -- "$areas/$base.new" "$areas/$base"
  fi
  exec 8>&-
fi

# The run's area (made on first use; areas of earlier versions held a whole prefix and HOME, which go).
served=$(realpath -m "$WINEPREFIX")
area=$areas/$(area_name "$served")

# Run folders in the area whose run was killed, first: the script that made them no longer lives (its pid is in
# the name, which only the liveness of a process of root's decides). Whatever such a run started ended with it.
# (As root, a run folder is a tmpfs that goes with its run; earlier versions made them in the area.)
stale=()
for old in "$area"/run.*; do
  [[ -d $old ]] || continue
  pid=${old##*/run.}
  pid=${pid%%.*}
  if [[ $pid =~ ^[0-9]+$ ]] && grep -qzF wine-run.sh "/proc/$pid/cmdline" 2>/dev/null; then
    continue
  fi
  stale+=("$old")
done
((${#stale[@]} == 0)) || remove_as_user "$area" "${stale[@]}" || true

# The area, and as an ordinary user a run folder in it. As root, an area that is ready (reading it is root's
# own affair) needs no call.
made=''
if ((EUID != 0)) || [[ ! -f $area/wineprefix-path || -e $area/prefix || -e $area/home ]]; then
  # shellcheck disable=SC2016 # expanded by the user's shell
  made=$(printf '%s\n' "$served" | as_user --input --bind "$areas" bash -c '
  mkdir -p -m 700 "$1" && if [[ ! -f $1/wineprefix-path ]]; then cat >"$1/wineprefix-path"; fi &&
    if [[ -e $1/prefix || -e $1/home ]]; then
      chmod -R u+rwX "$1/prefix" "$1/home" 2>/dev/null
      rm -rf "$1/prefix" "$1/home"
    fi &&
    if [[ $3 == folder ]]; then mktemp -d "$1/run.$2.XXXXXX"; fi' - "$area" "$$" \
    "$(if ((EUID == 0)); then echo tmpfs; else echo folder; fi)") || {
    echo "wine-run.sh: the area $area could not be made" >&2
    exit 1
  }
fi
if ((EUID == 0)); then
  # A tmpfs of that user's on a folder of root's, in this run's mount namespace alone.
  run=$restools_run_mount
  mount -t tmpfs -o "size=$restools_run_size,nr_inodes=$restools_run_files,mode=0700,nosuid,nodev" \
    -o "uid=$(id -u "$restools_user"),gid=$(id -g "$restools_user")" restools-run "$run"
else
  run=$made
  if [[ $run != "$area"/run.$$.?????? ]]; then
    echo "wine-run.sh: no run folder was made in $area" >&2
    exit 1
  fi
  trap 'remove_as_user "$area" "$run" || true' EXIT
fi

# What the program needs, streamed in as a tar archive, and the folder for its results.
stream_in() {
  # shellcheck disable=SC2016 # expanded by the user's shell
  as_user --input --bind "$run" bash -c 'tar -x -C "$1" && if [[ -n $2 ]]; then mkdir "$1/results"; fi' - \
    "$run" "$results"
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
as_user --text --seconds "$seconds" --bind "$run" --prefix "$areas/$base" "${extra[@]}" \
  env -C "$run" "${environment[@]}" bash -c "$session_command" wine-run "$run" "$how" "$program" "$@" ||
  status=$?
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
