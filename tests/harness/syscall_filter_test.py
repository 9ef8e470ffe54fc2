"""The system call filters that scripts/harness/syscall_filter.py writes, run on made-up calls of each ABI by a classic BPF
interpreter of this file's own (the subset that libseccomp emits):

    syscall_filter_test.py SCRIPT [INSTALLED_DIR]
    syscall_filter_test.py --check default|i386 FILE

SCRIPT writes the default filter and the --i386 one into a temporary folder, and each must answer every row of
the table below as that row expects: the default filter lets through the x86-64 calls that Wine makes, refuses
the key store, performance counters, io_uring, userfaultfd, BPF, personality changes and sockets of other
families than local, IPv4, IPv6 and netlink (with EAFNOSUPPORT), refuses x32 calls and kills a process at its
first i386 call; the --i386 one is the same on x86-64 and x32, and on i386 refuses the same calls but lets every
socketcall through. When INSTALLED_DIR holds filters that set-up wrote (syscall-filter.bpf,
syscall-filter-i386.bpf), each is checked too, and must be byte for byte what SCRIPT writes now. Exits 77
without python3-seccomp (libseccomp), which SCRIPT needs. With --check, FILE is checked against one variant's
expectations alone, whatever wrote it.
"""
import errno
import os
import struct
import subprocess
import sys
import tempfile

AUDIT_ARCH_X86_64 = 0xC000003E
AUDIT_ARCH_I386 = 0x40000003
X32_SYSCALL_BIT = 0x40000000

SECCOMP_RET_KILL_PROCESS = 0x80000000
SECCOMP_RET_KILL_THREAD = 0x00000000
SECCOMP_RET_TRAP = 0x00030000
SECCOMP_RET_ERRNO = 0x00050000
SECCOMP_RET_ALLOW = 0x7FFF0000
SECCOMP_RET_ACTION = 0xFFFF0000

# Classic BPF opcodes: the whole of what this interpreter runs.
LD_W_ABS = 0x20
JMP_JA = 0x05
JMP_JEQ_K = 0x15
JMP_JGT_K = 0x25
JMP_JGE_K = 0x35
JMP_JSET_K = 0x45
ALU_AND_K = 0x54
RET_K = 0x06
BPF_MAXINSNS = 4096
SECCOMP_DATA_SIZE = 64

# Socket families, personalities and socketcall's calls, as the kernel numbers them.
AF_UNIX, AF_INET, AF_INET6, AF_NETLINK, AF_PACKET, AF_BLUETOOTH, AF_ALG, AF_VSOCK = 1, 2, 10, 16, 17, 31, 38, 40
SOCK_STREAM = 1
PER_QUERY = 0xFFFFFFFF
ADDR_NO_RANDOMIZE = 0x0040000
SYS_SOCKET, SYS_CONNECT, SYS_SOCKETPAIR, SYS_SENDMSG, SYS_RECVMSG = 1, 3, 8, 16, 17
POINTER = 0xFFD01000  # where socketcall's arguments would lie in the caller's memory

PASSES = 'passes'
REFUSED = 'refused'  # ERRNO, KILL_PROCESS, KILL_THREAD or TRAP
NO_FAMILY = 'ERRNO(EAFNOSUPPORT)'
KILLED = 'KILL_PROCESS'
X86_64, X32, I386 = 'x86-64', 'x32', 'i386'

# abi, call, its number on that ABI, arguments, expected of the default filter, expected of the --i386 one.
CASES = [
    (X86_64, 'read', 0, (0, POINTER, 16), PASSES, PASSES),
    (X86_64, 'socket', 41, (AF_UNIX, SOCK_STREAM, 0), PASSES, PASSES),
    (X86_64, 'socket', 41, (AF_INET, SOCK_STREAM, 0), PASSES, PASSES),
    (X86_64, 'socket', 41, (AF_INET6, SOCK_STREAM, 0), PASSES, PASSES),
    (X86_64, 'socket', 41, (AF_NETLINK, 3, 0), PASSES, PASSES),
    (X86_64, 'socketpair', 53, (AF_UNIX, SOCK_STREAM, 0, POINTER), PASSES, PASSES),
    (X86_64, 'personality', 135, (PER_QUERY,), PASSES, PASSES),
    (X86_64, 'ptrace', 101, (2, 1234, POINTER, 0), PASSES, PASSES),
    (X86_64, 'process_vm_readv', 310, (1234, POINTER, 1, POINTER, 1, 0), PASSES, PASSES),
    (X86_64, 'connect', 42, (3, POINTER, 16), PASSES, PASSES),
    (X86_64, 'sendmsg', 46, (3, POINTER, 0), PASSES, PASSES),
    (X86_64, 'recvmsg', 47, (3, POINTER, 0), PASSES, PASSES),
    (X86_64, 'keyctl', 250, (0, 0xFFFFFFFD, 0), REFUSED, REFUSED),
    (X86_64, 'add_key', 248, (POINTER, POINTER, POINTER, 8, 0xFFFFFFFD), REFUSED, REFUSED),
    (X86_64, 'request_key', 249, (POINTER, POINTER, 0, 0), REFUSED, REFUSED),
    (X86_64, 'perf_event_open', 298, (POINTER, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0), REFUSED, REFUSED),
    (X86_64, 'io_uring_setup', 425, (8, POINTER), REFUSED, REFUSED),
    (X86_64, 'io_uring_enter', 426, (3, 1, 0, 0, 0, 0), REFUSED, REFUSED),
    (X86_64, 'io_uring_register', 427, (3, 0, POINTER, 1), REFUSED, REFUSED),
    (X86_64, 'userfaultfd', 323, (0,), REFUSED, REFUSED),
    (X86_64, 'bpf', 321, (5, POINTER, 128), REFUSED, REFUSED),
    (X86_64, 'personality', 135, (ADDR_NO_RANDOMIZE,), REFUSED, REFUSED),
    (X86_64, 'personality', 135, (0,), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (AF_PACKET, 3, 0), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (AF_BLUETOOTH, SOCK_STREAM, 0), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (AF_ALG, 5, 0), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (AF_VSOCK, SOCK_STREAM, 0), NO_FAMILY, NO_FAMILY),
    (X86_64, 'socket', 41, (63, SOCK_STREAM, 0), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (64, SOCK_STREAM, 0), REFUSED, REFUSED),
    (X86_64, 'socket', 41, (1000, SOCK_STREAM, 0), REFUSED, REFUSED),
    # The kernel reads the family as an int: these higher bits drop, and AF_VSOCK is left.
    (X86_64, 'socket', 41, (0x100000000 | AF_VSOCK, SOCK_STREAM, 0), NO_FAMILY, NO_FAMILY),
    (X86_64, 'socketpair', 53, (AF_INET, SOCK_STREAM, 0, POINTER), NO_FAMILY, NO_FAMILY),
    (X86_64, 'socketpair', 53, (AF_INET6, SOCK_STREAM, 0, POINTER), REFUSED, REFUSED),
    (X86_64, 'socketpair', 53, (AF_VSOCK, SOCK_STREAM, 0, POINTER), REFUSED, REFUSED),
    (X86_64, 'socketpair', 53, (AF_NETLINK, 3, 0, POINTER), REFUSED, REFUSED),
    (X86_64, 'socketpair', 53, (1000, SOCK_STREAM, 0, POINTER), REFUSED, REFUSED),
    (X32, 'read', X32_SYSCALL_BIT | 0, (0, POINTER, 16), REFUSED, REFUSED),
    (X32, 'socket', X32_SYSCALL_BIT | 41, (AF_UNIX, SOCK_STREAM, 0), REFUSED, REFUSED),
    (I386, 'read', 3, (0, POINTER, 16), KILLED, PASSES),
    (I386, 'personality', 136, (PER_QUERY,), KILLED, PASSES),
    (I386, 'socketcall', 102, (SYS_SOCKET, POINTER), KILLED, PASSES),
    (I386, 'socketcall', 102, (SYS_SOCKETPAIR, POINTER), KILLED, PASSES),
    (I386, 'socketcall', 102, (SYS_CONNECT, POINTER), KILLED, PASSES),
    (I386, 'socketcall', 102, (SYS_SENDMSG, POINTER), KILLED, PASSES),
    (I386, 'socketcall', 102, (SYS_RECVMSG, POINTER), KILLED, PASSES),
    (I386, 'socket', 359, (AF_UNIX, SOCK_STREAM, 0), KILLED, PASSES),
    (I386, 'socketpair', 360, (AF_UNIX, SOCK_STREAM, 0, POINTER), KILLED, PASSES),
    (I386, 'keyctl', 288, (0, 0xFFFFFFFD, 0), KILLED, REFUSED),
    (I386, 'add_key', 286, (POINTER, POINTER, POINTER, 8, 0xFFFFFFFD), KILLED, REFUSED),
    (I386, 'request_key', 287, (POINTER, POINTER, 0, 0), KILLED, REFUSED),
    (I386, 'perf_event_open', 336, (POINTER, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0), KILLED, REFUSED),
    (I386, 'io_uring_setup', 425, (8, POINTER), KILLED, REFUSED),
    (I386, 'userfaultfd', 374, (0,), KILLED, REFUSED),
    (I386, 'bpf', 357, (5, POINTER, 128), KILLED, REFUSED),
    (I386, 'personality', 136, (ADDR_NO_RANDOMIZE,), KILLED, REFUSED),
]
VARIANTS = {'default': 4, 'i386': 5}  # the column of each variant's expectation
INSTALLED = {'default': 'syscall-filter.bpf', 'i386': 'syscall-filter-i386.bpf'}


class BadProgram(Exception):
    pass


def parse(blob):
    """The program in FILE: a list of (code, jt, jf, k)."""
    if not blob or len(blob) % 8 or len(blob) // 8 > BPF_MAXINSNS:
        raise BadProgram(f'{len(blob)} bytes are no program of 1 to {BPF_MAXINSNS} instructions')
    return [struct.unpack_from('<HBBI', blob, offset) for offset in range(0, len(blob), 8)]


def run(program, arch, nr, args):
    """What the program returns for one call (seccomp_data: nr, arch, instruction pointer, six arguments)."""
    data = struct.pack('<iIQ6Q', nr, arch, 0x401000, *(list(args) + [0] * (6 - len(args))))
    accumulator = 0
    pc = 0
    while True:
        if pc >= len(program):
            raise BadProgram(f'runs off its end after {len(program)} instructions')
        code, jt, jf, k = program[pc]
        step = None
        if code == LD_W_ABS:
            if k % 4 or k + 4 > SECCOMP_DATA_SIZE:
                raise BadProgram(f'instruction {pc} loads at offset {k}')
            accumulator = struct.unpack_from('<I', data, k)[0]
        elif code == ALU_AND_K:
            accumulator &= k
        elif code == RET_K:
            return k
        elif code == JMP_JA:
            step = k
        elif code in (JMP_JEQ_K, JMP_JGT_K, JMP_JGE_K, JMP_JSET_K):
            taken = {JMP_JEQ_K: accumulator == k, JMP_JGT_K: accumulator > k, JMP_JGE_K: accumulator >= k,
                     JMP_JSET_K: accumulator & k != 0}[code]
            step = jt if taken else jf
        else:
            raise BadProgram(f'instruction {pc} has opcode {code:#06x}, which this interpreter does not run')
        if step is not None and pc + 1 + step >= len(program):
            raise BadProgram(f'instruction {pc} jumps past the end')
        pc += 1 + (step or 0)


def action(ret):
    """The name of what seccomp does with a filter's result."""
    if ret & SECCOMP_RET_KILL_PROCESS:
        return 'KILL_PROCESS'
    kind = ret & SECCOMP_RET_ACTION
    if kind == SECCOMP_RET_ERRNO:
        return f'ERRNO({errno.errorcode.get(ret & 0xFFFF, ret & 0xFFFF)})'
    return {SECCOMP_RET_ALLOW: 'ALLOW', SECCOMP_RET_KILL_THREAD: 'KILL_THREAD',
            SECCOMP_RET_TRAP: 'TRAP'}.get(kind, f'{ret:#010x}')


def meets(expected, got):
    if expected == PASSES:
        return got == 'ALLOW'
    if expected == REFUSED:
        return got in ('KILL_PROCESS', 'KILL_THREAD', 'TRAP') or got.startswith('ERRNO(')
    return got == expected


def check(variant, blob, label):
    """Runs every row on one filter; returns its failure lines."""
    try:
        program = parse(blob)
    except BadProgram as error:
        return [f'{label}: {error}']
    failures = []
    for row in CASES:
        abi, call, nr, args = row[:4]
        expected = row[VARIANTS[variant]]
        arguments = ', '.join(str(arg) if arg < 4096 else hex(arg) for arg in args)
        arch = AUDIT_ARCH_I386 if abi == I386 else AUDIT_ARCH_X86_64
        try:
            got = action(run(program, arch, nr, args))
        except BadProgram as error:
            return failures + [f'{label}: {abi} {call}({arguments}): the program {error}']
        if not meets(expected, got):
            shown = PASSES if got == 'ALLOW' else f'refused ({got})' if meets(REFUSED, got) else got
            failures.append(f'{label} {abi} {call}({arguments}): got {shown}, expected {expected}')
    return failures


def finish(failures, filters):
    for line in failures:
        print(line)
    counted = f'{filters * len(CASES)} cases on {filters} filter{"s" if filters != 1 else ""}'
    if failures:
        print(f'syscall_filter_test: FAILED: {len(failures)} failure lines, {counted}')
        return 1
    print(f'syscall_filter_test: {counted}, all as expected')
    return 0


def main(argv):
    if len(argv) == 3 and argv[0] == '--check' and argv[1] in VARIANTS:
        with open(argv[2], 'rb') as source:
            return finish(check(argv[1], source.read(), argv[1]), 1)
    if len(argv) not in (1, 2) or argv[0].startswith('--'):
        print('usage: syscall_filter_test.py SCRIPT [INSTALLED_DIR]\n'
              '       syscall_filter_test.py --check default|i386 FILE', file=sys.stderr)
        return 2
    if subprocess.run([sys.executable, '-c', 'import seccomp'], capture_output=True, check=False).returncode:
        print(f'syscall_filter_test: skipped: {sys.executable} has no seccomp module (python3-seccomp)')
        return 77
    failures = []
    filters = 0
    with tempfile.TemporaryDirectory() as folder:
        fresh = {}
        for variant in VARIANTS:
            path = os.path.join(folder, INSTALLED[variant])
            option = ['--i386'] if variant == 'i386' else []
            written = subprocess.run([sys.executable, argv[0], *option, path], capture_output=True, text=True,
                                     check=False)
            if written.returncode:
                failures.append(f'{variant}: {argv[0]} exited {written.returncode}: {written.stderr.strip()}')
                continue
            with open(path, 'rb') as source:
                fresh[variant] = source.read()
            failures += check(variant, fresh[variant], variant)
            filters += 1
    if len(argv) == 2:
        for variant, blob in fresh.items():
            path = os.path.join(argv[1], INSTALLED[variant])
            if not os.path.exists(path):
                print(f'syscall_filter_test: no {path}: checked the fresh {variant} filter only')
                continue
            with open(path, 'rb') as source:
                installed = source.read()
            failures += check(variant, installed, path)
            filters += 1
            if installed != blob:
                failures.append(f'{path} differs from what {argv[0]} writes now: run scripts/setup.sh')
    return finish(failures, filters)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
