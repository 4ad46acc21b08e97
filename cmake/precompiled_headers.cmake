# Precompiled headers for the test programs and the host code: GoogleTest,
# gmock, nlohmann/json and the common standard headers are parsed once
# per tree and flag set instead of in every object. (The instantiation and
# code generation of their templates stays per object; the unity builds of
# the test programs cut that part.)
#
# board_precompile_headers(target) is called for every target of the
# project once all folders are read (build_settings.cmake):
# - a test program (it reaches GoogleTest) takes the precompiled headers of
#   one shared donor program, so one precompiled header serves them all (GCC
#   trees). Test libraries (-fPIC, which needs a header of its own) and the
#   one test program with 64-bit file offsets have a source or two each:
#   a header of their own would cost more than it saves;
# - host code of twenty sources or more that reaches nlohmann/json (the
#   simulated board) gets its own. The tools' few sources would not repay
#   theirs; CLI11 stays out everywhere: its validators are objects at
#   namespace scope, built in every object that includes it.
# A source with options of its own (another optimisation level, -fno-rtti,
# -fno-builtin) is compiled without a precompiled header: one made with other
# options would not apply. GCC checks each use (-Winvalid-pch, an error in
# the ci-* presets), so a header that does not fit stops the build instead
# of being parsed again silently.
# -DBOARD_PRECOMPILED_HEADERS=OFF builds without any.
option(BOARD_PRECOMPILED_HEADERS "Precompiled headers for test programs and host code" ON)

set(BOARD_PCH_STANDARD_HEADERS
  <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <optional> <stdexcept> <string> <string_view> <utility> <vector>)

# The sources of target that are compiled as C++ with the target's own
# options alone (the ones that can take a precompiled header).
function(_board_plain_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(plain "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${folder}/${source})
    endif()
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(flags ${source} TARGET_DIRECTORY ${target} COMPILE_FLAGS)
    if(options OR flags)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      continue()
    endif()
    list(APPEND plain ${source})
  endforeach()
  set(${out} ${plain} PARENT_SCOPE)
endfunction()

# The donor of the test programs' precompiled headers.
function(_board_test_pch_donor out)
  set(donor board_pch_test_programs)
  if(NOT TARGET ${donor})
    set(source ${CMAKE_BINARY_DIR}/precompiled_headers/${donor}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(${donor} EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
    target_precompile_headers(${donor} PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> ${BOARD_PCH_STANDARD_HEADERS})
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# Precompiled headers for target (see above).
function(board_precompile_headers target)
  if(NOT BOARD_PRECOMPILED_HEADERS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  _board_plain_sources(${target} sources)
  if(NOT sources)
    return()
  endif()
  board_linked_libraries(${target} libraries)
  board_is_test_code(${target} test_code)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  # Shared precompiled headers are a GCC matter: clang (the fuzz tree)
  # refuses one made with other definitions or sanitizer options.
  if(test_code)
    if(type STREQUAL "EXECUTABLE" AND NOT definitions MATCHES "_FILE_OFFSET_BITS"
        AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      _board_test_pch_donor(donor)
      target_precompile_headers(${target} REUSE_FROM ${donor})
    endif()
    return()
  endif()
  list(LENGTH sources count)
  if(count GREATER_EQUAL 20 AND "nlohmann_json::nlohmann_json" IN_LIST libraries)
    target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> ${BOARD_PCH_STANDARD_HEADERS})
  endif()
endfunction()
