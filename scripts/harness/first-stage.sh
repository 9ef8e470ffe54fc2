# shellcheck shell=bash
# The first stage of every sandbox (sandbox.py hands it in by descriptor; docs/harness.md says why each step):
#   bash first-stage.sh RUNS_32BIT TMP SHM PREFIX_MODE WINE_BOUNDS COMMAND [ARGUMENTS...]
# It runs as uid 0 of the sandbox's user namespace, with CAP_SYS_ADMIN, CAP_SETPCAP and CAP_DAC_OVERRIDE there
# (which reach no file but that user's, the only one the namespace maps), in a mount namespace of its own, as the
# first process of the PID namespace. It bounds /tmp and /dev/shm in size and in files (TMP, SHM: tmpfs options);
# for PREFIX_MODE show or make, it mounts a tmpfs bounded by WINE_BOUNDS on /run/wine that holds the call's
# prefix and HOME; for RUNS_32BIT qemu it mounts a binfmt_misc of its own and registers the Wine root's QEMU for
# 32-bit x86 programs in it, read-only then. Last it empties the bounding, inheritable and ambient sets, so that COMMAND,
# started as uid 0 with no new privileges, has no capability and can regain none.
set -e
runs_32bit=$1 tmp=$2 shm=$3 prefix_mode=$4 wine_bounds=$5
shift 5
# bubblewrap bounds only the size of a tmpfs it makes.
mount -t tmpfs -o "nosuid,nodev,mode=1777,$tmp" tmp /tmp
mount -t tmpfs -o "nosuid,nodev,mode=1777,$shm" shm /dev/shm
# The prefix made before lies read-only in /run/wine-lower (read and write for make).
if [[ $prefix_mode != none ]]; then
  mount -t tmpfs -o "nosuid,nodev,mode=755,$wine_bounds" wine /run/wine
  mkdir /run/wine/home /run/wine/prefix
  if [[ $prefix_mode == make ]]; then
    mount --bind /run/wine-lower /run/wine/prefix
  else
    # tmpfs keeps the attributes of an overlay in a user namespace (user.overlay.*) from Linux 6.6 on. The
    # overlay works in its folder work/work, of mode 0, as its mounter: with CAP_DAC_OVERRIDE (without it the
    # mount fails with EACCES, and the kernel logs only "upper fs does not support tmpfile").
    IFS=. read -r major minor _ < <(uname -r)
    mkdir /run/wine/changes /run/wine/work
    refused="Linux 6.6 and later lay one on tmpfs"
    if ((major > 6 || (major == 6 && minor >= 6))); then
      if mount -t overlay -o nosuid,nodev -o \
        userxattr,lowerdir=/run/wine-lower,upperdir=/run/wine/changes,workdir=/run/wine/work wine-prefix \
        /run/wine/prefix 2>/run/wine/overlay-error; then
        refused=""
      else
        refused=$(tr "\n" " " </run/wine/overlay-error)
      fi
      rm -f /run/wine/overlay-error
    fi
    if [[ -n $refused ]]; then
      echo "this kernel ($(uname -r)) lays no overlay over the prefix here ($refused), so the call copies it" \
        "(some 640 MB, a second and more)" >&2
      cp -a /run/wine-lower/. /run/wine/prefix/
    fi
  fi
fi
if [[ $runs_32bit == qemu ]]; then
  binfmt=/proc/sys/fs/binfmt_misc
  if ! mount -t binfmt_misc -o nosuid,nodev,noexec binfmt_misc "$binfmt"; then
    echo "this kernel ($(uname -r)) let no sandbox mount a binfmt_misc of its own, to run 32-bit x86 programs" \
      "under QEMU" >&2
    exit 126
  fi
  # An ELF header of 32-bit x86, any ABI, executable or shared; the kernel reads the escapes. Flag F: the
  # emulator is opened now, in this view. qemu-user-static's qemu-i386 (its qemu-i386-static is a link to it).
  magic="\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00"
  mask="\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff"
  echo ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386:F" >"$binfmt/register"
  mount -o remount,bind,ro "$binfmt"
fi
exec setpriv --bounding-set=-all --inh-caps=-all --ambient-caps=-all -- "$@"
