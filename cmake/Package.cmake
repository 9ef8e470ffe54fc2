# `cpack` (or the `package` target) makes a zip with both tools, the Serbian user guide and, as README.txt, the
# part of README.md that is for those who use the tools (up to the first section for those who build them), with
# the two pictures it shows.
install(TARGETS resapply resrevert RUNTIME DESTINATION .)
file(READ ${PROJECT_SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "\n## Building the tools\n" users_end)
if(users_end EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"Building the tools\", where its part for users ends")
endif()
string(SUBSTRING "${readme}" 0 ${users_end} users_readme)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/README.txt CONTENT "${users_readme}\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_SOURCE_DIR}/docs/UPUTSTVO.txt ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/missing-new-file-dialog.png ${PROJECT_SOURCE_DIR}/docs/failure-report.png
        DESTINATION docs)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME resolution-tools)
set(CPACK_PACKAGE_VENDOR Kavrelin)
set(CPACK_PACKAGE_FILE_NAME resolution-tools-${PROJECT_VERSION})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

if(BUILD_TESTING)
  add_test(NAME package_contents COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                                         -P ${PROJECT_SOURCE_DIR}/tests/package/CheckPackage.cmake)
endif()
