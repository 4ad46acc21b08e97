# Unity builds of the test programs and the simulated board: their sources compiled a few at a time
# in one object, so the templates of GoogleTest, gmock and nlohmann/json that
# they all use are instantiated and compiled once per batch instead of once
# per source (most of a test object's cost in the sanitizer trees). Each
# source keeps its own file and line in reports: the batch includes it.
# A source with options of its own is compiled alone, as CMake does for
# such files. -DBOARD_UNITY_TESTS=OFF compiles every source alone.
option(BOARD_UNITY_TESTS "Compile the test programs' sources in batches" ON)
set(BOARD_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a test program's unity build")

function(board_unity_build target)
  if(NOT BOARD_UNITY_TESTS)
    return()
  endif()
  # The simulated board's library too: it is built in every tree and is the
  # largest single target.
  if(target STREQUAL "simboard")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BOARD_UNITY_BATCH_SIZE})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    return()
  endif()
  board_is_test_code(${target} test_code)
  if(test_code)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BOARD_UNITY_BATCH_SIZE})
  endif()
endfunction()
