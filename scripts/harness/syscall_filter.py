#!/usr/bin/env python3
"""Writes the system call filters of the sandbox that Windows programs run in (sandbox.py gives one to
bubblewrap's --seccomp) as classic BPF:

    syscall_filter.py [--i386] FILE

What they refuse, no Windows program nor Wine ever needs, and each has served to attack a kernel or to read
what another process holds:
- the kernel's key store (keyctl, add_key, request_key): it is shared by user, and a session keyring is
  inherited, so one of root's could otherwise be read from inside;
- performance counters (perf_event_open), io_uring, userfaultfd, BPF programs, fanotify, opening files by
  handle, loading kernels, the kernel log, process accounting, disk quotas, uselib;
- any change of personality (only the query, 0xffffffff, passes): no address space laid out without
  randomisation, no page zero, no readable memory made executable;
- sockets of any family but local, IPv4, IPv6 and netlink (which Wine reads the network's interfaces from):
  no vsock, Bluetooth, packet, alg and the like; socket pairs of any family but local.
ptrace and process_vm_readv/writev stay: Wine's server reads and writes its clients' memory through them.

The ABIs. A process of the x86-64 ABI is checked as above. x32 calls are refused whole (libseccomp does so for
x86-64 filters). The 32-bit x86 (i386) ABI is the catch: seccomp sees only a call's registers, and on that ABI
glibc opens every socket through socketcall, whose arguments, the family among them, lie in the caller's
memory. Any process, a 64-bit one too, can make i386 calls where the kernel runs 32-bit programs (int 0x80).
So by default the i386 ABI is refused whole (the process is killed): 32-bit programs then run only under QEMU's
user-mode emulator, whose every call is an x86-64 one, seen in full. With --i386, for kernels that run 32-bit
programs but let no sandbox register QEMU (before Linux 6.7), the i386 ABI is allowed under the same refusals
but for the socket families, which it cannot check: there a run can open a socket of any family.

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

# Socket families a program may open, and those it may make a pair of; every other one up to the kernel's
# last, and any past it (the higher 32 bits too, which the kernel drops), is refused.
SOCKET_FAMILIES = {socket.AF_UNIX, socket.AF_INET, socket.AF_INET6, socket.AF_NETLINK}
PAIR_FAMILIES = {socket.AF_UNIX}
LAST_FAMILY = 64


def refusals(arch: int, families: bool) -> seccomp.SyscallFilter:
    """Everything allowed on one ABI but what is refused above; the socket families only where asked."""
    refused = seccomp.SyscallFilter(defaction=seccomp.ALLOW)
    refused.remove_arch(seccomp.Arch.NATIVE)
    refused.add_arch(arch)
    # A call of an ABI that the filter does not name (i386 without --i386) ends the process.
    refused.set_attr(seccomp.Attr.ACT_BADARCH, seccomp.KILL_PROCESS)
    for name in REFUSED:
        refused.add_rule(seccomp.ERRNO(errno.EPERM), name)
    refused.add_rule(seccomp.ERRNO(errno.EPERM), "personality", seccomp.Arg(0, seccomp.NE, PER_QUERY))
    if families:
        for call, allowed in ("socket", SOCKET_FAMILIES), ("socketpair", PAIR_FAMILIES):
            for family in range(LAST_FAMILY):
                if family not in allowed:
                    refused.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), call, seccomp.Arg(0, seccomp.EQ, family))
            refused.add_rule(seccomp.ERRNO(errno.EAFNOSUPPORT), call, seccomp.Arg(0, seccomp.GE, LAST_FAMILY))
    return refused


def build(i386: bool) -> seccomp.SyscallFilter:
    """The filter: x86-64 checked in full, x32 refused, i386 refused or (with i386) checked but for families."""
    whole = refusals(seccomp.Arch.X86_64, families=True)
    if i386:
        # libseccomp would turn a rule on an i386 socket's family into one on every socketcall(SYS_SOCKET).
        whole.merge(refusals(seccomp.Arch.X86, families=False))
    return whole


def main() -> int:
    arguments = sys.argv[1:]
    i386 = arguments[:1] == ["--i386"]
    if i386:
        arguments = arguments[1:]
    if len(arguments) != 1:
        print("usage: syscall_filter.py [--i386] FILE", file=sys.stderr)
        return 2
    target = arguments[0]
    # Whole or not at all: a sandbox started meanwhile reads the old filter or the new one.
    partial = f"{target}.new"
    with open(partial, "wb") as out:
        build(i386).export_bpf(out)
    os.chmod(partial, 0o644)
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
