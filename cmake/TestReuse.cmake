# REUSED_TEST: the start of a test command that runs what follows it ("--" and the command), or reuses an
# earlier pass of the same command when nothing it depends on has changed (scripts/harness/passes.py): for the
# Windows-side tests, each of whose runs under Wine costs seconds, most of them Wine's own start under QEMU, and
# for the tests of the machinery that run sandboxes or wait out time limits; so a second run of the tests redoes
# only those that a change reaches. What every such run depends on is given here: the machinery that runs it
# (scripts/harness/, whole) and set-up, the system call filters that set-up installed (the last checkout to run
# set-up wrote them), the versions of the tools that make the sandbox, the Wine root's exact packages, and the
# variables that the tests set for their runs: what wine-run.sh passes on or binds (WINE_RUN_ENV, WINE_RUN_BIND,
# WINEDEBUG) and what a test program reads beside them (LANG, LC_ALL, RESTOOLS_FULL_DISK, WINEARCH). Each test
# adds its own inputs (--input) before the "--": the programs and files that the run is given.
# The passes are kept in the build folder, so a fresh clone starts with none; scripts/soak.sh runs every test
# whatever is kept.
set(WINE_RUN ${PROJECT_SOURCE_DIR}/scripts/harness/wine-run.sh)
set(REUSED_TEST
    ${SYSTEM_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/harness/passes.py ${PROJECT_BINARY_DIR}/passes
    --wine-root ${PROJECT_SOURCE_DIR}/scripts/harness/wine-root.sh --input ${PROJECT_SOURCE_DIR}/scripts/harness
    --input ${PROJECT_SOURCE_DIR}/scripts/setup.sh)
foreach(filter syscall-filter.bpf syscall-filter-i386.bpf)
  list(APPEND REUSED_TEST --input /var/lib/restools/${filter})
endforeach()
# bubblewrap; util-linux's setpriv, prlimit and unshare, and mount; keyutils' keyctl; coreutils' timeout and env;
# bash; python3, which launches each sandbox (scripts/harness/sandbox.py).
foreach(package bubblewrap util-linux mount keyutils coreutils bash python3-minimal)
  list(APPEND REUSED_TEST --package ${package})
endforeach()
foreach(variable WINE_RUN_ENV WINE_RUN_BIND WINEDEBUG WINEARCH LANG LC_ALL RESTOOLS_FULL_DISK)
  list(APPEND REUSED_TEST --env ${variable})
endforeach()
