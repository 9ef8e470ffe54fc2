#!/usr/bin/env bash
# Makes one of the project's Debian roots, as root, and prints its path on its last line:
#   wine-root.sh [--toolchain | --debian12] [--print-path] [--base DIR]
# Each root is declared in roots/NAME.sh (its release, packages, the commands it must hold): without an option,
# wine-root, in which Windows programs run under Wine 10, the `/` of every sandbox of theirs; with --toolchain,
# toolchain-root, in which root builds, tests and lints (in-toolchain.sh); with --debian12, debian12-root, in which
# the plain build of the tools is tried with Debian 12's compiler (tests/binary/debian12-build.sh). They lie in
# DIR (/var/lib/restools unless given; the tests give another). Each is kept between runs and made again only
# when its declaration or this script changes: NAME.stamp beside it holds a hash of both, written once the root
# is whole. A new root is made in a folder of its own beside the old one and renamed into place only when
# complete, so a failed or interrupted build leaves either the old root or none, never half of one. Safe to run
# again.
#   --print-path    only prints where the root is, or fails when there is no up-to-date root there
# Packages come from Debian, from the mirror that this machine's own apt sources use for its release's main
# component, with that source's options (apt_source.py).
set -euo pipefail
# As given, not made absolute: CI runs it from a tree that a private /tmp covers, which only the current folder
# still reaches.
here=$(dirname "$0")
script=$0

name=wine-root print_only='' base=/var/lib/restools
while (($#)); do
  case $1 in
  --toolchain) name=toolchain-root; shift ;;
  --debian12) name=debian12-root; shift ;;
  --print-path) print_only=yes; shift ;;
  --base) base=${2:?--base needs a folder}; shift 2 ;;
  *) echo "wine-root.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

declaration=$here/roots/$name.sh
# shellcheck source=scripts/harness/roots/wine-root.sh
source "$declaration"
root=$base/$name stamp=$base/$name.stamp

fail() {
  echo "wine-root.sh: $*" >&2
  exit 1
}

# The root is run from by restools and read by root: no one but root may change the folder it lies in, nor any
# folder above that. A folder may not be a symbolic link, so the path means what it says.
check_root_only() {
  local dir=$1 owner mode
  while :; do
    [[ -d $dir && ! -L $dir ]] || fail "$dir is not a folder"
    read -r owner mode < <(stat -c '%u %a' -- "$dir")
    ((owner == 0)) || fail "$dir belongs to user $owner, not to root"
    ((8#$mode & 8#022)) && fail "$dir (mode $mode) may be changed by others than root"
    [[ $dir == / ]] && return
    dir=$(dirname -- "$dir")
  done
}

wanted_stamp() {
  { echo "$name"; cat -- "$declaration" "$script"; } | sha256sum | cut -d' ' -f1
}

up_to_date() {
  [[ -d $root && ! -L $root && -f $stamp ]] && [[ $(cat -- "$stamp") == "$(wanted_stamp)" ]]
}

[[ $base == /* ]] || fail "--base needs an absolute path: $base"
if [[ -n $print_only ]]; then
  up_to_date || fail "no up-to-date $name in $base: run scripts/setup.sh as root"
  echo "$root"
  exit 0
fi

((EUID == 0)) || fail "run it as root"
check_root_only "$(dirname -- "$base")"
[[ -e $base ]] || mkdir -m 755 -- "$base"
check_root_only "$base"

# One build of a root at a time, while the other root may be made beside it (set-up makes both at once): each root
# has a lock of its own, which makes folders of its earlier builds that were killed safe to remove. Only root may
# open it (mode 600: a file that another user can open for reading can be locked by that user), and a wait for
# another set-up has a limit.
lock=$base/roots.$name.lock
(umask 077 && : >>"$lock")
chmod 600 -- "$lock"
exec 9>>"$lock"
flock -w 1200 9 || fail "another set-up has held $lock for 20 minutes; try again when it has ended"

# A folder that mmdebstrap built in may still hold its mounts (/proc, /dev) when the build was killed: those go
# first, and the removal never crosses into another file system.
remove_tree() {
  local dir=$1 mounts
  mapfile -t mounts < <(awk -v top="$dir" '$5 == top || index($5, top "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r)
  if ((${#mounts[@]})); then umount -l -- "${mounts[@]}"; fi
  rm -rf --one-file-system -- "$dir"
}
for old in "$base/$name".build.* "$base/$name".old.*; do
  [[ -e $old ]] && remove_tree "$old"
done

if up_to_date; then
  echo "$root"
  exit 0
fi

command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed: run scripts/setup.sh"

build=$(mktemp -d "$base/$name.build.XXXXXX")
trap 'remove_tree "$build"' EXIT
# Becomes the sandbox's `/`; apt's download user must reach the package cache in it.
chmod 755 "$build"
mkdir "$build/.sources" "$build/root"
source=$(python3 "$here/apt_source.py" --suite "$suite" "$build/.sources") ||
  fail "no mirror for $suite in this machine's apt sources (see above)"

log=$base/$name.log
started=$SECONDS
echo "wine-root.sh: making $name (Debian $suite) in $root (log: $log)" >&2
# A line for each of mmdebstrap's stages, so that minutes of downloading and unpacking show how far they are.
# (sed -u: awk, mawk at least, would hold its input back until a block is full.)
progress() {
  sed -u -n -E -e 's/ in shell: .*//' \
    -e "s/^I: ((running apt-get update|downloading|extracting|installing|running --customize-hook|cleaning).*)/wine-root.sh: $name: \1/p" >&2
}
if ! mmdebstrap --mode=root --variant=apt --architectures="$architectures" \
  --include="$(IFS=,; echo "${packages[*]}")" "${excluded[@]}" "${hooks[@]}" \
  "$suite" "$build/root" "$source" 2>&1 | tee -- "$log" | progress; then
  tail -n 30 "$log" >&2
  fail "mmdebstrap could not make $name (Debian $suite); the whole log is in $log"
fi

# Whether ROOT holds an executable at PATH, with links followed inside ROOT: a link there may name a path that
# only the root has (/usr/bin/wine does).
root_has() {
  local root=$1 path=$1$2 target hops=0
  while [[ -L $path ]] && ((hops++ < 16)); do
    target=$(readlink -- "$path")
    if [[ $target == /* ]]; then path=$root$target; else path=$(dirname -- "$path")/$target; fi
  done
  [[ -f $path && -x $path ]]
}

missing=()
for command in "${commands[@]}"; do
  root_has "$build/root" "/usr/bin/$command" || missing+=("$command")
done
((${#missing[@]} == 0)) || fail "the new root lacks ${missing[*]}; check the package list in $script"

# Nothing in the root may be changed by another user from outside a sandbox (its /tmp and /var/tmp are mode 1777
# as made; a group of the root's may share its number with a group of this machine's), and none of its programs
# may gain rights when started from outside a sandbox either.
find "$build/root" -xdev \( -type d -o -type f \) -perm /022 -exec chmod go-w -- {} +
find "$build/root" -xdev -type f -perm /6000 -exec chmod ug-s -- {} +
capable=$(/usr/sbin/getcap -r -- "$build/root") || fail "getcap could not read the new root"
[[ -z $capable ]] || fail "files of the new root keep capabilities: ${capable//$'\n'/; }"

# Into place: the stamp goes first and comes back last, so that an interruption anywhere here means a new build.
rm -f -- "$stamp"
if [[ -e $root ]]; then mv -T -- "$root" "$base/$name.old.$$"; fi
mv -T -- "$build/root" "$root"
wanted_stamp >"$stamp.new"
mv -T -- "$stamp.new" "$stamp"
remove_tree "$build"
trap - EXIT
if [[ -e $base/$name.old.$$ ]]; then remove_tree "$base/$name.old.$$"; fi
echo "wine-root.sh: $name (Debian $suite) took $((SECONDS - started)) s and $(du -sh -- "$root" | cut -f1)" >&2
echo "$root"
