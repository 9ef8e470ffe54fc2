#!/usr/bin/env bash
# scripts/harness/wine-root.sh with a stand-in for mmdebstrap: the root is made once and kept, made again when the
# script changes, replaced only by a whole new one (a failed build leaves the old root and no half one), refused
# in a folder that another user may change, and nothing in it may be changed by another user or gain rights (no
# setuid bit, no file capability). A command there may be a link to a path that only the root has, as Debian's
# wine is. Two builds of one root take turns, and the two roots are made at once.
#   wine-root-test.sh [--own-pid-namespace] WINE_ROOT_SH      (as root: the root's folders must be root's)
# With --own-pid-namespace it runs in a PID namespace of its own, as in a container, where the kernel names in
# /proc only the processes of that namespace.
set -euo pipefail
((EUID == 0)) || { echo "needs root, to own the root's folders"; exit 77; }
if [[ $1 == --own-pid-namespace ]]; then
  shift
  exec unshare --pid --fork --mount-proc -- bash "$0" "$@"
fi
harness=$(dirname "$(realpath "$1")")
# In root's own folder on the root file system, as the real roots are: /tmp and /run may be mounted noexec, and
# the stand-in for mmdebstrap and the commands of the roots it makes must run.
work=$(mktemp -d /var/lib/restools/wine-root-test.XXXXXX)
base=$work/base
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/harness/expect.sh
source "$(dirname "$0")/expect.sh"

# The script, its helper and the roots' declarations, copied so that the copy can be changed; mmdebstrap makes a
# root that holds the commands its declaration names (less FAKE_SKIP), a folder anyone may write to and a
# program that gains root's rights, counts its runs, and fails after half a root when FAKE_FAIL is set. A build of
# the root that FAKE_HOLD names (wine-root or toolchain-root) adds a line to FAKE_LOG.held and waits there until
# the file FAKE_LOG.go exists, or FAKE_LOG no longer does (this test has ended), for 120 s at most: bounds that
# only a fault reaches, however busy the machine.
cp -r "$harness/wine-root.sh" "$harness/apt_source.py" "$harness/roots" "$work/"
mkdir "$work/bin"
cat >"$work/bin/mmdebstrap" <<'FAKE'
#!/usr/bin/env bash
target=${*: -2:1}
echo run >>"$FAKE_LOG"
mkdir -p "$target/usr/bin" "$target/etc"
echo "build $(wc -l <"$FAKE_LOG")" >"$target/etc/build"
if [[ -n ${FAKE_HOLD:-} && $target == */"$FAKE_HOLD".build.*/root ]]; then
  echo "$target" >>"$FAKE_LOG.held"
  until [[ -e $FAKE_LOG.go || ! -e $FAKE_LOG ]]; do
    ((SECONDS < 120)) || break
    sleep 0.1
  done
  if [[ ! -e $FAKE_LOG.go && -e $FAKE_LOG ]]; then
    echo "the stand-in for mmdebstrap waited 120 s for the test to let its build of $FAKE_HOLD go on" >&2
    exit 1
  fi
fi
[[ -z ${FAKE_FAIL:-} ]] || exit 1
# As Debian's: a link to a link that only the root has.
install -D -m 755 /dev/null "$target/usr/lib/restools-test-wine/wine"
mkdir -p "$target/etc/alternatives"
ln -s /usr/lib/restools-test-wine/wine "$target/etc/alternatives/wine"
ln -s /etc/alternatives/wine "$target/usr/bin/wine"
# The other commands that the root's declaration says it must hold.
name=${target%.build.*/root}
# shellcheck disable=SC1090
source "$FAKE_ROOTS/${name##*/}.sh"
for command in "${commands[@]}"; do
  if [[ $command != "${FAKE_SKIP:-}" && ! -L $target/usr/bin/$command ]]; then
    install -m 755 /dev/null "$target/usr/bin/$command"
  fi
done
mkdir -m 1777 "$target/tmp"
install -m 4755 /dev/null "$target/usr/bin/su"
[[ -z ${FAKE_CAPABILITY:-} ]] || /usr/sbin/setcap cap_net_raw+ep "$target/usr/bin/bash"
FAKE
chmod 755 "$work/bin/mmdebstrap"
export PATH=$work/bin:$PATH FAKE_LOG=$work/runs FAKE_ROOTS=$work/roots
: >"$FAKE_LOG"

make_root() { bash "$work/wine-root.sh" --base "$base" "$@" 2>"$work/stderr" | tail -n1; }
runs() { wc -l <"$FAKE_LOG"; }
left() { find "$base" -maxdepth 1 -name 'wine-root.*.*' | wc -l; }

expect "no root yet" "$(make_root --print-path; echo "exit ${PIPESTATUS[0]}")" "exit 1"
expect "the first run" "$(make_root) $(runs) $(cat "$base/wine-root/etc/build")" "$base/wine-root 1 build 1"
expect "the path, asked" "$(make_root --print-path)" "$base/wine-root"
expect "modes in the root" "$(stat -c '%a' "$base/wine-root/tmp" "$base/wine-root/usr/bin/su" | tr '\n' ' ')" \
  "1755 755 "
expect "a second run" "$(make_root) $(runs)" "$base/wine-root 1"

echo '# changed' >>"$work/wine-root.sh"
expect "a changed script" "$(make_root) $(runs) $(cat "$base/wine-root/etc/build")" "$base/wine-root 2 build 2"

echo '# changed again' >>"$work/wine-root.sh"
status=0
FAKE_FAIL=yes make_root >/dev/null || status=$?
expect "a failed build" "$status $(cat "$base/wine-root/etc/build") $(left)" "1 build 2 0"
expect "its message" "$(tail -n1 "$work/stderr")" \
  "wine-root.sh: mmdebstrap could not make wine-root (Debian trixie); the whole log is in $base/wine-root.log"
expect "the old root after it is not up to date" "$(make_root --print-path)" ""
FAKE_SKIP=mcookie make_root >/dev/null || true
expect "a root without mcookie" "$(tail -n1 "$work/stderr" | cut -d';' -f1) $(left)" \
  "wine-root.sh: the new root lacks mcookie 0"
expect "then a whole one" "$(make_root) $(runs) $(cat "$base/wine-root/etc/build")" "$base/wine-root 5 build 5"

echo '# changed once more' >>"$work/wine-root.sh"
FAKE_CAPABILITY=yes make_root >/dev/null || true
expect "a root with a file capability" "$(tail -n1 "$work/stderr" | cut -d: -f1,2) $(make_root --print-path) $(left)" \
  "wine-root.sh: files of the new root keep capabilities  0"

mkdir -m 775 "$base-open"
status=0
bash "$work/wine-root.sh" --base "$base-open/base" 2>"$work/stderr" || status=$?
expect "a folder others may change" "$status $(cat "$work/stderr") $(runs)" \
  "1 wine-root.sh: $base-open (mode 775) may be changed by others than root 6"

# Builds at once, each started in the background (the arguments of wine-root.sh; FAKE_HOLD as given), and what
# one of them has come to: "held" once COUNT builds in all wait in mmdebstrap (FAKE_LOG.held), "waiting" while it
# waits for its root's lock, "ended" once it has ended; whichever comes first, within 60 s, or what it waited for.
# A waiter is a process of the build asleep in flock(2) on the lock's descriptor (9): the kernel shows a sleeping
# process's system call in /proc/PID/syscall, its number (73 on x86-64) and arguments, and "running" for one that
# runs. That holds in any PID namespace; /proc/locks leaves out a lock whose holder a namespace cannot name (the
# flock that took it has ended), so its waiters' "->" lines are not there to find.
flock_call=73
[[ $(uname -m) == x86_64 ]] || { echo "wine-root-test.sh: flock's number is x86-64's, not $(uname -m)'s"; exit 1; }
start() {
  bash "$work/wine-root.sh" --base "$base" "$@" >/dev/null 2>>"$work/stderr.background" &
}
now() {
  local pid=$1 count=$2 state processes process call fd deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    if [[ -f $FAKE_LOG.held ]] && (($(wc -l <"$FAKE_LOG.held") >= count)); then echo held; return; fi
    mapfile -t processes < <(echo "$pid"; pgrep -P "$pid")
    for process in "${processes[@]}"; do
      read -r call fd _ 2>/dev/null <"/proc/$process/syscall" || continue
      if [[ $call == "$flock_call" && $fd == 0x9 ]]; then
        echo waiting
        return
      fi
    done
    read -r _ _ state _ 2>/dev/null <"/proc/$pid/stat" || state=Z
    if [[ $state == Z ]]; then echo ended; return; fi
    sleep 0.1
  done
  echo "after 60 s neither held in mmdebstrap ($count in all), nor waiting for its lock, nor ended"
}
# Lets the held builds go on, and waits for the two: their exit codes in $released.
release() {
  local pid status
  released=''
  touch "$FAKE_LOG.go"
  for pid in "$@"; do
    status=0
    wait "$pid" || status=$?
    released+="$status "
  done
  rm -f "$FAKE_LOG.held" "$FAKE_LOG.go"
}
before=$(runs)

echo '# changed for two builds at once' >>"$work/wine-root.sh"
FAKE_HOLD=wine-root start
first=$!
expect "a build of the root" "$(now "$first" 1)" held
FAKE_HOLD=wine-root start
second=$!
expect "a second build of the same root meanwhile" "$(now "$second" 2)" waiting
release "$first" "$second"
expect "the two, one after the other" "$released$(($(runs) - before)) $(make_root --print-path)" "0 0 1 $base/wine-root"

echo '# changed for the two roots at once' >>"$work/wine-root.sh"
FAKE_HOLD=toolchain-root start --toolchain
first=$!
expect "a build of the toolchain's root" "$(now "$first" 1)" held
FAKE_HOLD=toolchain-root start
second=$!
expect "a build of the Wine root meanwhile" "$(now "$second" 2) $(make_root --print-path)" "ended $base/wine-root"
release "$first" "$second"
expect "the two roots at once" "$released$(($(runs) - before)) $(make_root --toolchain --print-path)" \
  "0 0 3 $base/toolchain-root"

((failures == 0)) || exit 1
echo "wine-root.sh: made once and kept, made again when it changes, never half, only where root alone writes;" \
  "one build of a root at a time, the two roots at once"
