# cmake -DHELP2MAN=... -DTOOL=... -DCOMMAND_NAME=... -DSUMMARY=... -DVERSION=...
#       -DSECTIONS=FILE.h2m -DPAGE=OUT.1.gz -P make_man_page.cmake
# A man page from TOOL --help by help2man, with a COMMANDS section that holds
# each command's own --help as it prints it, and the sections of SECTIONS.
# The page is written gzip-compressed (no name or time stamp in the header).
foreach(var HELP2MAN TOOL COMMAND_NAME SUMMARY VERSION SECTIONS PAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_man_page.cmake: ${var} not given")
  endif()
endforeach()

function(run_help out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help
    OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(JOIN " " args ${ARGN})
    message(FATAL_ERROR "${TOOL} ${args} --help ended with ${status}: ${errors}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text shown as it is: roff escapes for backslashes and minus signs, and no
# line that roff would read as a request.
function(roff_verbatim out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

run_help(top)
# The commands are the first words of the lines under the help's list of
# subcommands, up to the next heading or blank line.
string(REPLACE "\n" ";" lines "${top}")
set(commands)
set(inList OFF)
foreach(line IN LISTS lines)
  if(line MATCHES "^[A-Za-z ]*[Ss][Uu][Bb][Cc][Oo][Mm][Mm][Aa][Nn][Dd][Ss]:")
    set(inList ON)
  elseif(inList AND line MATCHES "^  +([a-z][a-z0-9-]*)( |$)")
    list(APPEND commands ${CMAKE_MATCH_1})
  elseif(inList AND NOT line MATCHES "^  ")
    set(inList OFF)
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "${TOOL} --help lists no subcommands")
endif()

get_filename_component(work ${PAGE} DIRECTORY)
set(generated ${work}/${COMMAND_NAME}.commands.h2m)
set(include "")

# help2man fills the examples into one paragraph and files the exit codes
# under them: both leave the help it reads and come back as sections of
# their own, the examples line by line.
if("${top}" MATCHES "\nExamples:\n((  [^\n]*\n)+)")
  roff_verbatim(examples "${CMAKE_MATCH_1}")
  string(APPEND include "[=EXAMPLES]\n.nf\n${examples}.fi\n")
endif()
if("${top}" MATCHES "\nExit codes:\n((  [^\n]*\n?)+)")
  string(REGEX REPLACE "  ([0-9]+)  +([^\n]*)\n?" ".TP\n.B \\1\n\\2\n" exits "${CMAKE_MATCH_1}")
  string(APPEND include "[EXIT STATUS]\n${exits}")
endif()
foreach(heading "Examples" "Exit codes")
  string(REGEX REPLACE "\n${heading}:\n(  [^\n]*\n?)*" "\n" top "${top}")
endforeach()
# What help2man runs: a program of the command's name that prints that help.
set(program ${work}/${COMMAND_NAME})
file(WRITE ${work}/${COMMAND_NAME}.help "${top}")
file(WRITE ${program} "#!/bin/sh\ncat '${work}/${COMMAND_NAME}.help'\n")
file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

string(APPEND include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  run_help(help ${command})
  # The global options and the exit codes are on the page once, above.
  foreach(heading "Global options" "Exit codes")
    string(REGEX REPLACE "\n${heading}:\n(  [^\n]*\n?)*" "\n" help "${help}")
  endforeach()
  string(REGEX REPLACE "\n\n\n+" "\n\n" help "${help}")
  string(STRIP "${help}" help)
  roff_verbatim(help "${help}")
  roff_verbatim(heading "${command}")
  string(APPEND include ".SS ${heading}\n.nf\n${help}\n.fi\n")
endforeach()
file(WRITE ${generated} "${include}")

get_filename_component(pageName ${PAGE} NAME)
string(REGEX REPLACE "\\.gz$" "" pageName ${pageName})
set(roffPage ${work}/${pageName})
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
    --name=${SUMMARY} --version-string=${VERSION}
    --include=${SECTIONS} --include=${generated} --output=${roffPage} ${program}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man on ${TOOL} ended with ${status}: ${errors}")
endif()
execute_process(COMMAND gzip -9nf ${roffPage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${roffPage} ended with ${status}")
endif()
