# shellcheck shell=bash disable=SC2034 # wine-root.sh, which sources this, reads every variable
# The root in which Windows programs run under Wine 10: the read-only `/` of every sandbox of the user that runs
# them (sandbox.py). Sourced by wine-root.sh, which makes it again when this file or itself changes.
suite=trixie architectures=amd64,i386
# Wine with its 32-bit part, its native server (wine64's) and its fonts, QEMU's emulator for 32-bit programs
# (scripts/harness/restools.sh), the X server and what sets it up (mcookie, xauth, xdpyinfo), the shell and tools
# of a run's session, python3 for a probe of the harness, ImageMagick for the pictures, valgrind, hyperfine and
# time for the benchmark, and the locales, of which ja_JP.UTF-8 is made below (C.UTF-8 is built in; a failure of
# the hook that makes it fails the build).
packages=(
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils bash coreutils util-linux mount qemu-user-static tar
  findutils python3 imagemagick valgrind hyperfine time locales
)
# Checked in every new root, so that a package that no longer brings what a run needs fails there, by name.
# (mcookie is util-linux's in Debian 13 as in 12.)
commands=(wine wineserver wineboot Xvfb xauth xdpyinfo mcookie flock setsid setpriv mount qemu-i386 bash tar
  find python3 convert valgrind hyperfine time)
# Left out: QEMU's emulators of other processors than 32-bit x86 (some 450 MB), documentation.
excluded=(--dpkgopt='path-exclude=/usr/bin/qemu-*' --dpkgopt='path-include=/usr/bin/qemu-i386'
  --dpkgopt='path-include=/usr/bin/qemu-i386-static' --dpkgopt='path-exclude=/usr/share/doc/*'
  --dpkgopt='path-exclude=/usr/share/man/*')
# The hooks' $1 is the new root, as mmdebstrap gives it. /var/lib/restools is where a run's sandbox mounts the
# folders it binds, and where the toolchain sees the roots: a read-only root cannot have a mount point made in it.
# No program of the root keeps a file capability (gstreamer's PTP helper comes with three): libcap's own tools
# list and remove them, and wine-root.sh's check of every root fails the build when one is left.
# shellcheck disable=SC2016
hooks=(--customize-hook='chroot "$1" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8'
  --customize-hook='mkdir -p "$1/var/lib/restools"'
  --customize-hook='chroot "$1" find / -xdev -type f -exec /usr/sbin/getcap -- {} + | cut -d" " -f1 |
    while read -r f; do chroot "$1" /usr/sbin/setcap -r "$f" || exit 1; done')
