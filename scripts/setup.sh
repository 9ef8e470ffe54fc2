#!/usr/bin/env bash
# Installs what this machine needs, on Debian 12 or 13, as root: only what makes and enters the project's roots
# (harness/wine-root.sh), which it makes at the end: the Debian 13 roots of the toolchain, in which everything is
# built, checked and tested (harness/in-toolchain.sh), and of Wine, in which Windows programs run
# (harness/wine-run.sh), and with --debian12 a small Debian 12 root in which the tests try the plain build with
# Debian 12's compiler.
# Safe to run again: each step checks first, and a root is made again only when it changed. docs/harness.md says
# what each part is for.
#   setup.sh [--debian12]      --debian12: also the Debian 12 root, which only the tests need
set -euo pipefail
harness=$(dirname "$0")/harness
with_debian12=''
case ${1:-} in
'') ;;
--debian12) with_debian12=yes ;;
*) echo "setup.sh: unknown argument $1" >&2; exit 2 ;;
esac
# shellcheck source=scripts/harness/restools.sh
source "$harness/restools.sh"

# mmdebstrap makes the roots, python3 finds the mirror for them (harness/apt_source.py) and launches each
# sandbox (harness/sandbox.py), bubblewrap enters them, util-linux and procps serve the sandbox of the Windows
# programs (setpriv, prlimit) and CI's look for leftovers, keyutils gives each of those sandboxes a session
# keyring of its own, libcap's getcap checks that no file of a root keeps a capability.
packages=(mmdebstrap bubblewrap util-linux mount procps python3 keyutils libcap2-bin)

missing=()
for p in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == 'install ok installed' ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine running as root ignores the read-only bit, so Windows programs run as this ordinary user instead, in
# areas of its own (harness/wine-run.sh): a tmpfs of that user's, limited in size and inodes, so that runs cannot
# fill the machine's disk, mounted on a folder that only root can change. It holds the prefix that every run
# shows (some 640 MB) and the records of the prefixes it serves, until the machine restarts. Twice what one run
# may hold in memory (harness/policy), so that no run can fill it for the others.
user=${restools_policy[user]} areas=${restools_policy[areas_mount]}
id -u "$user" >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin "$user"
mkdir -p "$areas"
if ! mountpoint -q "$areas"; then
  mount -t tmpfs -o "size=$((2 * restools_policy[memory])),nr_inodes=${restools_policy[areas_files]},mode=0700" \
    -o "uid=$(id -u "$user"),gid=$(id -g "$user"),nosuid,nodev" restools-wine-run "$areas"
fi

# The project's roots (harness/wine-root.sh, harness/roots/): the Debian 13 roots of the toolchain and of Wine 10,
# and the Debian 12 root of the plain build's check; each made once, kept, and made again when its declaration or
# that script changes. All at once: most of a build is dpkg, which keeps one core busy, and its downloads take
# seconds (docs/harness.md has the figures). A command in the background
# ignores Ctrl-C, so each build runs in a session of its own, which this ends whole when set-up is interrupted or
# ended (Ctrl-C, SIGTERM, a closed terminal); what a killed build leaves, the next one removes.
builds=()
stop_builds() {
  local build
  for build in "${builds[@]}"; do kill -TERM -- "-$build" 2>/dev/null || true; done
}
trap 'stop_builds; exit 130' INT
trap 'stop_builds; exit 143' TERM
trap 'stop_builds; exit 129' HUP
setsid bash "$harness/wine-root.sh" --toolchain >/dev/null &
builds+=("$!")
setsid bash "$harness/wine-root.sh" >/dev/null &
builds+=("$!")
if [[ -n $with_debian12 ]]; then
  setsid bash "$harness/wine-root.sh" --debian12 >/dev/null &
  builds+=("$!")
fi
failed=0
for build in "${builds[@]}"; do wait "$build" || failed=1; done
trap - INT TERM HUP
((failed == 0)) || exit 1

# The system call filters of the sandboxes of that user's, written with libseccomp of the toolchain's root, so that
# they come out the same whatever Debian the machine runs: one that refuses the 32-bit x86 ABI, which every
# sandbox has where it can run 32-bit programs under QEMU, and one for kernels that must run them natively.
bash "$harness/in-toolchain.sh" python3 "$harness/syscall_filter.py" "${restools_policy[syscall_filter]}"
bash "$harness/in-toolchain.sh" python3 "$harness/syscall_filter.py" --i386 "${restools_policy[syscall_filter_i386]}"
# The mount point of the run folders (harness/wine-run.sh): each run mounts a tmpfs of its own there, in a mount
# namespace of its own.
install -d -m 755 "${restools_policy[run_mount]}"

# Whether Windows programs can run here at all: a 32-bit program of the Wine root, in a sandbox as every run has.
# On a kernel that can neither run it nor let the sandbox register QEMU for it, this fails saying so; where the
# sandbox must run it natively, it says what that costs.
as_user /lib/ld-linux.so.2 --version >/dev/null
restools_native_warning
