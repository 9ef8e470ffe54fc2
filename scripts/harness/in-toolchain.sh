#!/usr/bin/env bash
# Runs a command as root in the Debian 13 root of the project's toolchain (wine-root.sh --toolchain), so that the
# builds, checks and tests use the same compilers and linters on every machine; its exit code is COMMAND's:
#   in-toolchain.sh COMMAND [ARGUMENTS...]
# After scripts/setup.sh. The root is `/`, read-only, with only the machine's folders that the builds and the
# Windows-side tests need, and a fresh environment; it keeps its capabilities (wine-run.sh changes user and
# mounts from there) and ends with its caller. docs/harness.md ("The roots") says what it sees.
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
# Of the machine, after those: /proc whole, as each Windows program's sandbox needs it; /etc's users read-only, for
# the user of the Windows programs. The checkout last, so that nothing bound or made here covers it (/root, say).
view+=(--dev-bind /dev /dev --bind /proc /proc --ro-bind /sys /sys --bind /sys/fs/cgroup /sys/fs/cgroup
  --bind /tmp /tmp --bind /run /run --bind /var/lib/restools /var/lib/restools --ro-bind /etc/passwd /etc/passwd
  --ro-bind /etc/group /etc/group --tmpfs /root)
binds=(--bind "$checkout" "$checkout")
# A worktree's Git folder lies in the main checkout's.
if git_dir=$(git -C "$checkout" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
  [[ $git_dir != "$checkout"/* ]]; then
  binds+=(--bind "$git_dir" "$git_dir")
fi

# Of the caller's variables, those that the scripts read.
environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/root LANG=C.UTF-8 RESTOOLS_TOOLCHAIN=1)
for name in CI FUZZ_SECONDS WINEDEBUG BENCH_KEEP TEST_REUSE; do
  if [[ -n ${!name+set} ]]; then environment+=("$name=${!name}"); fi
done

exec env -i "${environment[@]}" bwrap --die-with-parent --cap-add ALL "${view[@]}" "${binds[@]}" --remount-ro / \
  --chdir "$PWD" -- "$@"
