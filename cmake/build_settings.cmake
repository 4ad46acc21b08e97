# Settings that apply to many targets at once, set when every folder is read
# (the top CMakeLists.txt defers board_apply_build_settings): precompiled
# headers and unity builds for the test programs and host code. Product code
# (it links product_options) is left as its folders build it: it includes
# none of those headers and is built without exceptions and RTTI.
include(project_targets)
include(precompiled_headers)
include(unity_builds)

function(board_apply_build_settings)
  board_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct AND "product_options" IN_LIST direct)
      continue()
    endif()
    board_unity_build(${target})
    board_precompile_headers(${target})
  endforeach()
endfunction()
