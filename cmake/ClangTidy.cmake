# restools_clang_tidy([TEST_CODE] TARGET...) has Ninja run clang-tidy (version 22, for the reason in
# scripts/harness/wine-root.sh) on each C++ source of the targets named, beside the compiler, with the same command
# line (CMake's CXX_CLANG_TIDY). So the compile's own dependencies decide what is checked again: the file, every
# header it reads and its command; each source here also depends on the .clang-tidy files that apply to it and on a
# note of which clang-tidy runs and its version, so that a change to either checks it again. A finding is an error
# that names its check, and it fails the compile and with it the build. Each file is checked once: in the build
# that compiles it for its platform (CMakeLists.txt names the targets), and by the first target named that compiles
# it. Our own targets only: GoogleTest's are not ours to check.
if(CMAKE_VERSION VERSION_LESS 3.27)
  # A file that two targets compile is checked with the first only (the source property SKIP_LINTING).
  message(FATAL_ERROR "RESTOOLS_CLANG_TIDY needs CMake 3.27 or later")
endif()
find_program(RESTOOLS_CLANG_TIDY_EXECUTABLE clang-tidy-22 REQUIRED)

# A note that every checked source depends on: which clang-tidy runs (its path, the file that path leads to, its
# version) and every .clang-tidy in use, so that one taken away checks again what it applied to. Written when
# CMake has read the whole project, and only when it changes; the real file of clang-tidy is a dependency of the
# configure step, so that an upgrade is seen.
file(REAL_PATH ${RESTOOLS_CLANG_TIDY_EXECUTABLE} clang_tidy_real_path)
execute_process(COMMAND ${RESTOOLS_CLANG_TIDY_EXECUTABLE} --version OUTPUT_VARIABLE clang_tidy_version
                COMMAND_ERROR_IS_FATAL ANY)
set(RESTOOLS_CLANG_TIDY_NOTE ${PROJECT_BINARY_DIR}/clang-tidy-note.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${clang_tidy_real_path})
function(restools_clang_tidy_write_note)
  get_property(configs GLOBAL PROPERTY RESTOOLS_CLANG_TIDY_CONFIGS)
  list(REMOVE_DUPLICATES configs)
  list(SORT configs)
  string(STRIP "${clang_tidy_version}" version)
  list(JOIN configs "\n" configs)
  file(CONFIGURE OUTPUT ${RESTOOLS_CLANG_TIDY_NOTE} CONTENT
       "${RESTOOLS_CLANG_TIDY_EXECUTABLE}\n${clang_tidy_real_path}\n${version}\n${configs}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL restools_clang_tidy_write_note)

# --quiet leaves out clang-tidy's counts of what it suppressed. The .clang-tidy files make every finding an
# error already (WarningsAsErrors); the command line does too, so that no later config can let one pass.
set(RESTOOLS_CLANG_TIDY_COMMAND ${RESTOOLS_CLANG_TIDY_EXECUTABLE} --quiet --warnings-as-errors=*)
if(WIN32)
  # Clang is told the target, and where the win32 libstdc++ lives: the C++ folders of the cross compiler's own
  # search list, whatever its version, which CMake has read from the compiler.
  set(cross_includes ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
  list(FILTER cross_includes INCLUDE REGEX "/include/c\\+\\+")
  if(NOT cross_includes)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no C++ include folder")
  endif()
  list(TRANSFORM cross_includes PREPEND --extra-arg=-isystem)
  list(APPEND RESTOOLS_CLANG_TIDY_COMMAND --extra-arg=--target=i686-w64-mingw32 ${cross_includes})
endif()

# In the tests and their support, the static analyzer (clang-analyzer-*, which clang-tidy runs unless told not
# to) does not step into the C++ standard library. Every GoogleTest assertion builds strings and a
# std::stringstream; stepping into those, the analyzer spent its whole budget (max-nodes) inside the library on
# each TEST body, 2 to 5 seconds a body, and left the rest of the body unexplored: twice the budget took twice
# as long. Without them it explores each body to its end within the budget, in a fifth of the time. What that
# gives up: a value that test code gets from the library (value_or of an empty std::optional, say) is unknown to
# the analyzer instead of worked out, so a fault that needs that value (dividing by it) is not seen in a test.
# The tools' own code keeps the full depth, which costs little there.
set(RESTOOLS_CLANG_TIDY_TEST_ARGS --extra-arg=-Xclang --extra-arg=-analyzer-config --extra-arg=-Xclang
                                  --extra-arg=c++-stdlib-inlining=false)

# The .clang-tidy files that apply to a file in FOLDER: those in it and in the folders above it, up to the
# project's own (which does not inherit from above). One added where there was none counts from the next time
# CMake configures (scripts/test.sh configures on every run).
function(restools_clang_tidy_configs folder out)
  set(configs)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${folder} NORMALIZE inside)
  while(inside)
    if(EXISTS ${folder}/.clang-tidy)
      list(APPEND configs ${folder}/.clang-tidy)
    endif()
    if(folder STREQUAL PROJECT_SOURCE_DIR)
      break()
    endif()
    cmake_path(GET folder PARENT_PATH folder)
  endwhile()
  set(${out} ${configs} PARENT_SCOPE)
endfunction()

function(restools_clang_tidy)
  cmake_parse_arguments(PARSE_ARGV 0 arg TEST_CODE "" "")
  set(command ${RESTOOLS_CLANG_TIDY_COMMAND})
  if(arg_TEST_CODE)
    list(APPEND command ${RESTOOLS_CLANG_TIDY_TEST_ARGS})
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    set_property(TARGET ${target} PROPERTY CXX_CLANG_TIDY ${command})
    get_target_property(sources ${target} SOURCES)
    get_target_property(target_folder ${target} SOURCE_DIR)
    get_property(checked GLOBAL PROPERTY RESTOOLS_CLANG_TIDY_CHECKED)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_folder} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST checked)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_LINTING ON)
        continue()
      endif()
      list(APPEND checked ${path})
      cmake_path(GET path PARENT_PATH folder)
      restools_clang_tidy_configs(${folder} configs)
      set_property(GLOBAL APPEND PROPERTY RESTOOLS_CLANG_TIDY_CONFIGS ${configs})
      set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${configs}
                                                                              ${RESTOOLS_CLANG_TIDY_NOTE})
    endforeach()
    set_property(GLOBAL PROPERTY RESTOOLS_CLANG_TIDY_CHECKED ${checked})
  endforeach()
endfunction()
