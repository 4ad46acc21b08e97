# nlohmann_json and CLI11 for the Windows trees: the Debian packages'
# headers (they need nothing but the C++ standard library), offered as the
# same targets that find_package gives the Linux trees.
set(HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/header_only_packages)
file(MAKE_DIRECTORY ${HEADER_ONLY_ROOT})
foreach(entry "nlohmann:nlohmann-json3-dev" "CLI:libcli11-dev")
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 debian)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} was not found. Install ${debian} (Debian 12), or run "
      "scripts/setup.sh, which installs every package the build needs; then configure again.")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${HEADER_ONLY_ROOT}/${folder} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${HEADER_ONLY_ROOT})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${HEADER_ONLY_ROOT})
