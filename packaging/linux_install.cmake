# Install rules and the Debian package of a Linux tree. The i386 tree (the
# plug-in's width) makes the package "boardctl": boardctl, romflash, the
# plug-in, the item host, the 32-bit update library and the i386 simulated
# board. The x86_64 tree makes "romflash64": the 64-bit update library, its
# romflash (as the command romflash64) and the x86_64 simulated board. The
# two install into different folders and commands, so one system can hold both.
if(BOARD_ARCH STREQUAL "i386")
  set(BOARD_PACKAGE_NAME boardctl)
  set(BOARD_DEB_ARCH i386)
  set(BOARD_ROMFLASH_COMMAND romflash)
  set(BOARD_PACKAGE_SUMMARY "Desktop board settings plug-in, item host tool and flash utility (simulated board)")
else()
  set(BOARD_PACKAGE_NAME romflash64)
  set(BOARD_DEB_ARCH amd64)
  set(BOARD_ROMFLASH_COMMAND romflash64)
  set(BOARD_PACKAGE_SUMMARY "64-bit firmware update library and flash utility (simulated board)")
endif()
set(BOARD_PRIVATE_DIR lib/boardctl/${BOARD_ARCH})

# The tree's layout under the private folder. install(TARGETS) drops the
# build tree's search paths; the simulated board's shims keep their $ORIGIN.
install(TARGETS romflash RUNTIME DESTINATION ${BOARD_PRIVATE_DIR}/bin)
install(TARGETS romwriter LIBRARY DESTINATION ${BOARD_PRIVATE_DIR}/lib)
install(TARGETS simboard sim_hwacc sim_kernel32 LIBRARY DESTINATION ${BOARD_PRIVATE_DIR}/sim)
install(TARGETS linux_kernel32 linux_hwacc LIBRARY DESTINATION ${BOARD_PRIVATE_DIR}/linux)
install(FILES ${CMAKE_SOURCE_DIR}/components/hwacc_linux/hwacc-board.conf DESTINATION ${BOARD_PRIVATE_DIR}/linux)
if(BOARD_ARCH STREQUAL "i386")
  install(TARGETS boardctl boardctl_serve_program RUNTIME DESTINATION ${BOARD_PRIVATE_DIR}/bin)
  install(TARGETS boardctl32 itemhub LIBRARY DESTINATION ${BOARD_PRIVATE_DIR}/lib)
endif()

# PREFIX/bin/<command> -> ../lib/boardctl/<width>/bin/<tool>, made here and
# installed as links.
set(BOARD_LINK_DIR ${CMAKE_CURRENT_BINARY_DIR}/links)
file(MAKE_DIRECTORY ${BOARD_LINK_DIR})
function(board_command_link command tool)
  file(CREATE_LINK ../${BOARD_PRIVATE_DIR}/bin/${tool} ${BOARD_LINK_DIR}/${command} SYMBOLIC)
  install(FILES ${BOARD_LINK_DIR}/${command} DESTINATION bin)
endfunction()
board_command_link(${BOARD_ROMFLASH_COMMAND} romflash)
if(BOARD_ARCH STREQUAL "i386")
  board_command_link(boardctl boardctl)
endif()

# Man pages from the tools' --help, with a section for each command's own
# --help, made when the tool is built.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR
    "help2man was not found (the man pages are made with it). Install help2man (Debian 12), or run "
    "scripts/setup.sh, which installs every package the build needs; then configure again.")
endif()
set(BOARD_MAN_DIR ${CMAKE_CURRENT_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${BOARD_MAN_DIR})
set(BOARD_MAN_PAGES)
function(board_man_page command tool summary)
  set(page ${BOARD_MAN_DIR}/${command}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DTOOL=$<TARGET_FILE:${tool}> -DCOMMAND_NAME=${command}
      -DSUMMARY=${summary} -DVERSION=${BOARD_PACKAGE_VERSION}
      -DSECTIONS=${CMAKE_CURRENT_SOURCE_DIR}/man/${tool}.h2m -DPAGE=${page}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/man/make_man_page.cmake
    DEPENDS ${tool} ${CMAKE_CURRENT_SOURCE_DIR}/man/make_man_page.cmake
      ${CMAKE_CURRENT_SOURCE_DIR}/man/${tool}.h2m
    COMMENT "Man page ${command}(1)"
    VERBATIM)
  install(FILES ${page} DESTINATION share/man/man1)
  set(BOARD_MAN_PAGES ${BOARD_MAN_PAGES} ${page} PARENT_SCOPE)
endfunction()
if(BOARD_ARCH STREQUAL "i386")
  board_man_page(boardctl boardctl "item host of the board's settings and readings")
  board_man_page(romflash romflash "validate a capsule and write the board's flash")
else()
  board_man_page(romflash64 romflash "validate a capsule and write the board's flash (64-bit)")
endif()
add_custom_target(man_pages ALL DEPENDS ${BOARD_MAN_PAGES})

# Bash completion, under the command names bash-completion loads them by.
set(BOARD_COMPLETION_DIR share/bash-completion/completions)
# One script completes both tools.
install(FILES completion/board_tools.bash DESTINATION ${BOARD_COMPLETION_DIR} RENAME ${BOARD_ROMFLASH_COMMAND})
if(BOARD_ARCH STREQUAL "i386")
  install(FILES completion/board_tools.bash DESTINATION ${BOARD_COMPLETION_DIR} RENAME boardctl)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION share/doc/${BOARD_PACKAGE_NAME})

# The Debian package: cpack -G DEB in the tree (packages/ holds the result).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${BOARD_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${BOARD_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "boardctl developers")
set(CPACK_PACKAGE_CONTACT "boardctl developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${BOARD_PACKAGE_SUMMARY})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BOARD_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# What dpkg-shlibdeps finds in the installed files (libcrypto for the
# capsule digests of romflash and the simulated firmware), fixed here so
# that making the package needs neither dpkg-dev nor a look-up per build.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 7), libssl3 (>= 3.0.0), libstdc++6 (>= 11)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
