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
set(include "[COMMANDS]\n")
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
    --include=${SECTIONS} --include=${generated} --output=${roffPage} ${TOOL}
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man on ${TOOL} ended with ${status}: ${errors}")
endif()
# help2man names the page after the program file; the page is the command's.
file(READ ${roffPage} roff)
string(TOUPPER ${COMMAND_NAME} upper)
string(REGEX REPLACE "\n\\.TH [^ ]+ " "\n.TH ${upper} " roff "${roff}")
file(WRITE ${roffPage} "${roff}")
execute_process(COMMAND gzip -9nf ${roffPage} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of ${roffPage} ended with ${status}")
endif()
