# Install rules and the zip of a Windows tree: the tools and every DLL they
# load in one folder (the tools look beside themselves), with the README.
# The modules are installed as built: stripping would undo the PE checksum
# and the marker pe_stamp wrote.
if(BOARD_ARCH STREQUAL "i386")
  set(BOARD_PACKAGE_NAME boardctl)
else()
  set(BOARD_PACKAGE_NAME romflash64)
endif()

set(BOARD_WINDOWS_MODULES romflash romwriter sim_hwacc)
if(BOARD_ARCH STREQUAL "i386")
  list(APPEND BOARD_WINDOWS_MODULES boardctl boardctl32 itemhub)
endif()
foreach(module IN LISTS BOARD_WINDOWS_MODULES)
  install(PROGRAMS $<TARGET_FILE:${module}> DESTINATION .)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)

# cpack -G ZIP in the tree: packages/<name>-<version>-windows-<width>.zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${BOARD_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${BOARD_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "boardctl developers")
set(BOARD_ZIP_NAME ${BOARD_PACKAGE_NAME}-${BOARD_PACKAGE_VERSION}-windows-${BOARD_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${BOARD_ZIP_NAME})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
