# require_package(NAME "DEBIAN PACKAGES" [find_package arguments...])
# Finds a package the build cannot do without, or stops the configuration
# with a message that names the package to install, instead of going on
# and failing later in a compile or link step.
macro(require_package name debian)
  find_package(${name} ${ARGN} QUIET)
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR
      "${name} was not found for this ${CMAKE_SYSTEM_PROCESSOR} tree. Install ${debian} "
      "(Debian 12), or run scripts/setup.sh, which installs every package the build needs; "
      "then configure again.")
  endif()
endmacro()
