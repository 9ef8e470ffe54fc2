# add_tool(NAME) builds one of the two tools: a statically linked 32-bit GUI executable from NAME/Main.cpp,
# NAME/Run.cpp and NAME/NAME.rc, with the shared icon and version resource.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MAIN_ICON ${PROJECT_BINARY_DIR}/resources/MainIcon.ico)
# Made here: Ninja makes the folders of a command's outputs, but CMake's Makefiles do not.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/resources)
add_custom_command(
  OUTPUT ${MAIN_ICON}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/make_icon.py ${PROJECT_SOURCE_DIR}/core/resources/MainIcon.txt
          ${MAIN_ICON}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/make_icon.py ${PROJECT_SOURCE_DIR}/core/resources/MainIcon.txt
  COMMENT "Drawing the tools' icon")
add_custom_target(main_icon DEPENDS ${MAIN_ICON})

# GCC 14's libstdc++ leaves one member of std::string to its own string-inst.o (core/platform/RuntimeStrings.cpp says
# what that costs); each tool instantiates it itself where the library has that member. GCC 12's has not, and
# brings no such object for it.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <string>
template void std::basic_string<char>::_M_replace_cold(char*, size_type, const char*, size_type, size_type);
int main() {}
]] RESTOOLS_STRING_HAS_REPLACE_COLD)
set(RUNTIME_SOURCES ${PROJECT_SOURCE_DIR}/core/platform/RuntimeFailures.cpp)
if(RESTOOLS_STRING_HAS_REPLACE_COLD)
  list(APPEND RUNTIME_SOURCES ${PROJECT_SOURCE_DIR}/core/platform/RuntimeStrings.cpp)
endif()

function(add_tool name)
  add_executable(${name} WIN32 Main.cpp Run.cpp ${name}.rc ${RUNTIME_SOURCES})
  target_link_libraries(${name} PRIVATE core_steps)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/core/resources ${PROJECT_BINARY_DIR}/resources)
  add_dependencies(${name} main_icon)
  set_source_files_properties(${name}.rc PROPERTIES OBJECT_DEPENDS "${MAIN_ICON};${PROJECT_SOURCE_DIR}/core/resources/ToolResources.rc")
endfunction()
