#!/usr/bin/env bash
# Sets this machine up, on Debian 12 or 13, as root: the packages that make and enter the project's roots, the
# user that Windows programs run as and its folders, then the roots (harness/wine-root.sh) and the system call
# filters. Safe to run again: each step checks first. docs/harness.md ("The roots") says what each part is for.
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

# What makes the roots (mmdebstrap; python3 finds their mirror) and enters them (bubblewrap), and what root uses
# around each sandbox of the Windows programs: setpriv, prlimit, keyctl, getcap, and procps for CI's leftovers.
packages=(mmdebstrap bubblewrap util-linux mount procps python3 keyutils libcap2-bin)

missing=()
for p in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == 'install ok installed' ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Windows programs run as this ordinary user (Wine running as root ignores the read-only bit). The prefixes that
# runs show lie in a tmpfs of that user's, on a folder that only root can change, so that the run that makes one
# cannot fill the machine's disk; twice what one call may hold in memory, so that no run fills it for the others.
user=${restools_policy[user]} prefixes=${restools_policy[prefixes_mount]}
id -u "$user" >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin "$user"
mkdir -p "$prefixes"
if ! mountpoint -q "$prefixes"; then
  mount -t tmpfs -o "size=$((2 * restools_policy[memory])),nr_inodes=${restools_policy[prefixes_files]},mode=0700" \
    -o "uid=$(id -u "$user"),gid=$(id -g "$user"),nosuid,nodev" restools-wine-run "$prefixes"
fi

# The roots (harness/roots/), side by side. A command in the background ignores Ctrl-C, so each build runs in a
# session of its own, which this ends whole when set-up is interrupted or ended; the next build removes what it left.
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

# The system call filters, written in the toolchain's root so that they come out the same whatever Debian the
# machine runs: one for sandboxes that run 32-bit programs under QEMU, one for kernels that run them natively.
bash "$harness/in-toolchain.sh" python3 "$harness/syscall_filter.py" "${restools_policy[syscall_filter]}"
bash "$harness/in-toolchain.sh" python3 "$harness/syscall_filter.py" --i386 "${restools_policy[syscall_filter_i386]}"
# The mount point of the run folders: each run of harness/wine-run.sh mounts its own there, in its own namespace.
install -d -m 755 "${restools_policy[run_mount]}"

# Whether Windows programs can run here at all: a 32-bit program of the Wine root, in a sandbox as every run has;
# fails saying why where it cannot, and says what running it natively costs.
as_user /lib/ld-linux.so.2 --version >/dev/null
restools_native_warning
