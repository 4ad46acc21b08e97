# Toolchain for the i386 fuzz tree: the i386 tree's settings with Debian's
# clang 14, which ships the i386 libFuzzer and sanitizer runtimes
# (libclang-rt-14-dev).
include(${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
