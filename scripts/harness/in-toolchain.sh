#!/usr/bin/env bash
# Runs a command in the Debian 13 root of the project's toolchain (wine-root.sh --toolchain), so that the builds,
# the checks and the tests use the same compilers and linters on every machine, whatever Debian it runs:
#   in-toolchain.sh COMMAND [ARGUMENTS...]
# As root, after scripts/setup.sh. COMMAND runs as root in a mount namespace of its own (bubblewrap), with the root
# read-only as `/` and, of the machine, only what the builds and the Windows-side tests need, read and write where
# they write: this checkout (and the Git folder it names, when that lies elsewhere), /tmp, /run (the full disk's
# mount), /var/lib/restools (the Wine root and the Wine areas, which wine-run.sh reaches through its sandbox as
# ever), /dev and /proc as they are (the sandbox of each Windows program needs a /proc that shows everything),
# /sys/fs/cgroup (each run's cgroups), and the rest of /sys, /etc/passwd and /etc/group read-only (the user of the
# Windows programs). It keeps its capabilities: wine-run.sh changes user and mounts from there. It gets a fresh
# environment: PATH, HOME (an empty folder of its own), LANG, RESTOOLS_TOOLCHAIN=1, and those of the caller's
# variables that the scripts read (CI, FUZZ_SECONDS, WINEDEBUG, BENCH_KEEP, TEST_REUSE). It ends with its caller.
# Its exit code is COMMAND's.
set -euo pipefail
here=$(dirname "$0")
checkout=$(cd "$here/../.." && pwd -P)
root=$(bash "$here/wine-root.sh" --toolchain --print-path)

# The root's own folders, each bound read-only into the sandbox's own `/` (a tmpfs, read-only once the folders
# are bound), so that the folders bound from the machine find their place wherever they lie.
view=()
for entry in "$root"/*; do
  name=${entry##*/}
  case $name in
  dev | proc | sys | tmp | run | root) ;;
  *)
    if [[ -L $entry ]]; then
      view+=(--symlink "$(readlink -- "$entry")" "/$name")
    else
      view+=(--ro-bind "$entry" "/$name")
    fi
    ;;
  esac
done
# Of the machine, after those; the checkout last, so that nothing bound or made here covers it (/root, say).
view+=(--dev-bind /dev /dev --bind /proc /proc --ro-bind /sys /sys --bind /sys/fs/cgroup /sys/fs/cgroup
  --bind /tmp /tmp --bind /run /run --bind /var/lib/restools /var/lib/restools --ro-bind /etc/passwd /etc/passwd
  --ro-bind /etc/group /etc/group --tmpfs /root)
binds=(--bind "$checkout" "$checkout")
# A worktree's Git folder lies in the main checkout's.
if git_dir=$(git -C "$checkout" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
  [[ $git_dir != "$checkout"/* ]]; then
  binds+=(--bind "$git_dir" "$git_dir")
fi

environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 RESTOOLS_TOOLCHAIN=1)
for name in CI FUZZ_SECONDS WINEDEBUG BENCH_KEEP TEST_REUSE; do
  if [[ -n ${!name+set} ]]; then environment+=("$name=${!name}"); fi
done

exec env -i "${environment[@]}" bwrap --die-with-parent --cap-add ALL "${view[@]}" "${binds[@]}" --remount-ro / \
  --chdir "$PWD" -- "$@"
