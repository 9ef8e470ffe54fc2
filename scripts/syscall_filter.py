#!/usr/bin/env python3
"""Writes the system call filter of the sandbox that Windows programs run in (scripts/restools-user.sh gives it
to bubblewrap's --seccomp) as classic BPF, for x86-64 and 32-bit x86 processes alike:

    syscall_filter.py FILE

What it refuses, no Windows program nor Wine ever needs, and each has served to attack a kernel or to read
what another process holds:
- the kernel's key store (keyctl, add_key, request_key): it is shared by user, and a session keyring is
  inherited, so one of root's could otherwise be read from inside;
- performance counters (perf_event_open), io_uring, userfaultfd, BPF programs, fanotify, opening files by
  handle, loading kernels, the kernel log, process accounting, disk quotas, uselib;
- any change of personality (only the query, 0xffffffff, passes): no address space laid out without
  randomisation, no page zero, no readable memory made executable;
- sockets of any family but local, IPv4, IPv6 and netlink (which Wine reads the network's interfaces from):
  no vsock, Bluetooth, packet, alg and the like.
ptrace and process_vm_readv/writev stay: Wine's server reads and writes its clients' memory through them.
x32 system calls are refused whole (libseccomp does so for x86-64 filters).
Made at set-up with Debian's python3-seccomp (libseccomp); a refused call fails with EPERM, or with
EAFNOSUPPORT for a socket, as if the kernel had none of it, so a program that asks goes on without it.
"""

import errno
import os
import socket
import sys

import seccomp

REFUSED = (
    "keyctl", "add_key", "request_key",
    "perf_event_open",
    "io_uring_setup", "io_uring_enter", "io_uring_register",
    "userfaultfd",
    "bpf",
    "fanotify_init",
    "open_by_handle_at", "name_to_handle_at",
    "kexec_load", "kexec_file_load",
    "syslog",
    "acct",
    "quotactl", "quotactl_fd",
    "uselib",
)

# The one personality call that passes: it asks, and changes nothing.
PER_QUERY = 0xFFFFFFFF

# Socket families a program may open; every other one up to the kernel's last, and any past it, is refused.
ALLOWED_FAMILIES = {socket.AF_UNIX, socket.AF_INET, socket.AF_INET6, socket.AF_NETLINK}
LAST_FAMILY = 64


def build() -> seccomp.SyscallFilter:
    """The filter: everything allowed but what is refused above."""
    refused = seccomp.SyscallFilter(defaction=seccomp.ALLOW)
    refused.add_arch(seccomp.Arch.X86)
    for name in REFUSED:
        refused.add_rule(seccomp.ERRNO(errno.EPERM), name)
    refused.add_rule(seccomp.ERRNO(errno.EPERM), "personality", seccomp.Arg(0, seccomp.NE, PER_QUERY))
    for family in range(LAST_FAMILY):
        if family not in ALLOWED_FAMILIES:
            refused.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), "socket", seccomp.Arg(0, seccomp.EQ, family))
    refused.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), "socket", seccomp.Arg(0, seccomp.GE, LAST_FAMILY))
    return refused


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: syscall_filter.py FILE", file=sys.stderr)
        return 2
    target = sys.argv[1]
    # Whole or not at all: a sandbox started meanwhile reads the old filter or the new one.
    partial = f"{target}.new"
    with open(partial, "wb") as out:
        build().export_bpf(out)
    os.chmod(partial, 0o644)
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
