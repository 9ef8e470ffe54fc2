#!/usr/bin/env bash
# Installs everything the builds, the tests and the demonstration need on Debian 12, as root. Safe to run
# again: each step checks first.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev googletest clang libclang-rt-14-dev clang-format clang-tidy python3 python3-pefile
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils imagemagick e2fsprogs util-linux
  valgrind hyperfine time zip locales
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  apt_updated=no
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
elif [[ ${apt_updated:-} == no ]]; then
  apt-get update -q
fi

# The backports line takes the mirror that this machine's apt configuration already uses for the main
# suite, from deb822 .sources files or one-line sources.list entries, whichever are there.
backports_source() {
  local mirror
  mirror=$(python3 - <<'PY'
import glob, re, sys
codename = "bookworm"
files = sorted(glob.glob("/etc/apt/sources.list.d/*.sources"))
for path in files:
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.split()
        if fields.get("enabled", ["yes"])[0] == "no" or "deb" not in fields.get("types", []):
            continue
        if codename in fields.get("suites", []) and "main" in fields.get("components", []):
            print(fields["uris"][0]); sys.exit(0)
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
        if len(words) >= 4 and words[0] == "deb" and words[2] == codename and "main" in words[3:]:
            print(words[1]); sys.exit(0)
sys.exit("no apt source for " + codename + " main was found")
PY
  ) || return 1
  echo "deb $mirror bookworm-backports main"
}

# Wine runs Windows programs of 32 bits through its 32-bit Linux loader. Some kernels cannot run 32-bit Linux
# programs at all (the loader fails with "Exec format error"); there the loader runs under QEMU's user-mode
# emulator, registered for 32-bit x86 programs. QEMU before 8 is far too slow for Wine, hence backports.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  if ! qemu-i386-static --version 2>/dev/null | grep -qE 'version ([89]|[1-9][0-9])\.'; then
    line=$(backports_source)
    echo "$line" >/etc/apt/sources.list.d/restools-backports.list
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user-static
  fi
  mountpoint -q /proc/sys/fs/binfmt_misc || mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  [[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ]] && echo -1 >/proc/sys/fs/binfmt_misc/qemu-i386
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
    >/proc/sys/fs/binfmt_misc/register
  /usr/lib/wine/wine --version >/dev/null
fi

# Wine running as root ignores the read-only bit, so Windows programs run as this ordinary user instead.
id -u restools >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin restools

# The test of a folder whose path needs more than 260 bytes runs Wine under a Japanese locale (code page 932).
locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
