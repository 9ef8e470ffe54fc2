#!/usr/bin/env bash
# scripts/harness/wine-root.sh with a stand-in for mmdebstrap: the root is made once and kept, made again when the
# script changes, replaced only by a whole new one (a failed build leaves the old root and no half one), refused
# in a folder that another user may change, and nothing in it may be changed by another user or gain rights (no
# setuid bit, no file capability). A command there may be a link to a path that only the root has, as Debian's
# wine is.
#   wine-root-test.sh WINE_ROOT_SH      (as root: the root's folders must be root's)
set -euo pipefail
((EUID == 0)) || { echo "needs root, to own the root's folders"; exit 77; }
harness=$(dirname "$(realpath "$1")")
# In root's own folder on the root file system, as the real roots are: /tmp and /run may be mounted noexec, and
# the stand-in for mmdebstrap and the commands of the roots it makes must run.
work=$(mktemp -d /var/lib/restools/wine-root-test.XXXXXX)
base=$work/base
trap 'rm -rf "$work"' EXIT

# shellcheck source=tests/harness/expect.sh
source "$(dirname "$0")/expect.sh"

# The script and its helper, copied so that the copy can be changed; mmdebstrap makes a root that holds the
# commands a run needs (less FAKE_SKIP), a folder anyone may write to and a program that gains root's rights,
# counts its runs, and fails after half a root when FAKE_FAIL is set.
cp "$harness/wine-root.sh" "$harness/apt_source.py" "$work/"
mkdir "$work/bin"
cat >"$work/bin/mmdebstrap" <<'FAKE'
#!/usr/bin/env bash
target=${*: -2:1}
echo run >>"$FAKE_LOG"
mkdir -p "$target/usr/bin" "$target/etc"
echo "build $(wc -l <"$FAKE_LOG")" >"$target/etc/build"
[[ -z ${FAKE_FAIL:-} ]] || exit 1
for command in wineserver wineboot Xvfb xauth xdpyinfo mcookie flock setsid setpriv mount qemu-i386-static bash \
  tar find python3 convert valgrind hyperfine time; do
  [[ $command == "${FAKE_SKIP:-}" ]] || install -m 755 /dev/null "$target/usr/bin/$command"
done
# As Debian's: a link to a link that only the root has.
install -D -m 755 /dev/null "$target/usr/lib/restools-test-wine/wine"
mkdir -p "$target/etc/alternatives"
ln -s /usr/lib/restools-test-wine/wine "$target/etc/alternatives/wine"
ln -s /etc/alternatives/wine "$target/usr/bin/wine"
mkdir -m 1777 "$target/tmp"
install -m 4755 /dev/null "$target/usr/bin/su"
[[ -z ${FAKE_CAPABILITY:-} ]] || /usr/sbin/setcap cap_net_raw+ep "$target/usr/bin/bash"
FAKE
chmod 755 "$work/bin/mmdebstrap"
export PATH=$work/bin:$PATH FAKE_LOG=$work/runs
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
  "wine-root.sh: mmdebstrap could not make the trixie root; the whole log is in $base/wine-root.log"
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

((failures == 0)) || exit 1
echo "wine-root.sh: made once and kept, made again when it changes, never half, only where root alone writes"
