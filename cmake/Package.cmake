# `cpack` (or the `package` target) makes a zip with both tools, the Serbian user guide and the README.
install(TARGETS resapply resrevert RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/UPUTSTVO.txt ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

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
