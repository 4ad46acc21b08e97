# 64-bit file offsets and times for the host tools and the simulated board
# on Linux: on i386 a stat, lseek or mmap of a file past 2 GiB, or of a file
# dated after 2038-01-19, fails otherwise ("Value too large for defined
# data type"). The product opens no files and is not given these. (x86_64
# has both already; the definitions change nothing there.)
function(board_large_files)
  if(BOARD_OS STREQUAL "windows")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64 _TIME_BITS=64)
  endforeach()
endfunction()
