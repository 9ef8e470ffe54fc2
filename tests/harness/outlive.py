"""A program that would outlive its run, from inside a sandbox, as a hostile one may (tests/harness/wine-run-test.sh,
restools-test.sh): through ptrace, which the filter allows (Wine's server traces its clients), it clears the
parent-death signal of the sandbox's pid 1, the signal by which bubblewrap's --die-with-parent ends the sandbox
with it, and it sleeps past the run's time limit.

    outlive.py NAME keep|alone

keep: pid 1 and this program keep root's pipes open. alone: pid 1 closes every pipe it holds, this program its
own standard input, output and error, and it ends every other process of the sandbox, keeping pid 1 stopped under
its trace: root sees its pipes close and its command end while the sandbox lives on. Run as pid 1 itself (a call's
own command), it forks, and pid 1 waits for the child that does all that. It says on standard output what it did.
x86-64 only, as the Wine root's own programs are.
"""
import ctypes
import os
import signal
import sys
import time

name, how = sys.argv[1:3]
if os.getpid() == 1 and os.fork():
    while True:
        os.wait()

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.restype = ctypes.c_long
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
SINGLESTEP, GETREGS, SETREGS, DETACH, SEIZE, INTERRUPT = 9, 12, 13, 17, 0x4206, 0x4207
EVENT_STOP, ALL_CHILDREN = 128, 0x40000000
PRCTL, CLOSE, SET_PDEATHSIG = 157, 3, 1


class Registers(ctypes.Structure):
    _fields_ = [(register, ctypes.c_ulonglong) for register in (
        'r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss fs_base gs_base ds '
        'es fs gs').split()]


def ptrace(request, data=None):
    if libc.ptrace(request, 1, None, data) < 0:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def syscall_instruction():
    """Where pid 1 holds a syscall instruction: in an executable mapping of its C library."""
    with open('/proc/1/maps', encoding='ascii') as maps, open('/proc/1/mem', 'rb') as memory:
        for line in maps:
            fields = line.split()
            if 'x' in fields[1] and fields[-1].split('/')[-1].startswith('libc.so'):
                start, end = (int(address, 16) for address in fields[0].split('-'))
                memory.seek(start)
                found = memory.read(end - start).find(b'\x0f\x05')
                if found >= 0:
                    return start + found
    raise LookupError('no syscall instruction in pid 1')


def call(saved, address, number, *arguments):
    """Makes pid 1 run one system call, from its stop, and returns the call's result; its registers as saved."""
    registers = Registers.from_buffer_copy(saved)
    # orig_rax -1: no system call of its own to restart on the way back.
    registers.rip, registers.rax, registers.orig_rax = address, number, (1 << 64) - 1
    for register, value in zip(('rdi', 'rsi', 'rdx', 'r10', 'r8', 'r9'), arguments):
        setattr(registers, register, value)
    ptrace(SETREGS, ctypes.byref(registers))
    ptrace(SINGLESTEP)
    os.waitpid(1, ALL_CHILDREN)
    ptrace(GETREGS, ctypes.byref(registers))
    result = ctypes.c_long(registers.rax).value
    ptrace(SETREGS, ctypes.byref(saved))
    return result


try:
    ptrace(SEIZE)
    ptrace(INTERRUPT)
    _, status = os.waitpid(1, ALL_CHILDREN)
    # A signal that arrived before the interruption is passed on when pid 1 goes on.
    pending = 0 if status >> 16 == EVENT_STOP else os.WSTOPSIG(status)
    saved = Registers()
    ptrace(GETREGS, ctypes.byref(saved))
    address = syscall_instruction()
    cleared = call(saved, address, PRCTL, SET_PDEATHSIG, 0)
    print(f"{name}: pid 1's parent-death signal", 'cleared' if cleared == 0 else f'kept: {os.strerror(-cleared)}',
          flush=True)
    if how == 'alone':
        pipes = [int(fd) for fd in os.listdir('/proc/1/fd') if os.readlink(f'/proc/1/fd/{fd}').startswith('pipe:')]
        closed = sum(call(saved, address, CLOSE, fd) == 0 for fd in pipes)
        print(f'{name}: pipes of pid 1 closed: {closed} of {len(pipes)}', flush=True)
    else:
        ptrace(DETACH, pending)
except OSError as error:
    print(f"{name}: pid 1's parent-death signal untouched: {error.strerror}", flush=True)
if how == 'alone':
    null = os.open('/dev/null', os.O_RDWR)
    for fd in 0, 1, 2:
        os.dup2(null, fd)
    try:
        os.kill(-1, signal.SIGKILL)
    except ProcessLookupError:
        pass  # there was none
time.sleep(600)
