# Writes OUTPUT, a C++ source holding each page file as a byte array and
# the table of them (page_assets.h). Run as cmake -P with OUTPUT and
# FILES ("path|media type|file;...").
set(body "// Made by embed_page.cmake from the files of page/.\n#include \"tools/boardctl/serve/page_assets.h\"\n\nnamespace boardctl::serve {\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(entry IN LISTS FILES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 url)
  list(GET parts 1 type)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  # Every byte as \xHH, so that no escape runs into the next character.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  # Eight bytes a line (the regular expressions take ten groups at most),
  # each line one literal.
  set(esc "\\\\x..")
  set(pattern "(${esc}")
  foreach(i RANGE 1 7)
    string(APPEND pattern "(${esc})?")
  endforeach()
  string(APPEND pattern ")")
  string(REGEX REPLACE "${pattern}" "    \"\\1\"\n" bytes "${bytes}")
  string(APPEND body "constexpr char kFile${index}[] =\n${bytes}    \"\";\n\n")
  string(APPEND table "    {\"${url}\", std::string_view(kFile${index}, ${size}), \"${type}\"},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "constexpr PageAsset kAssets[] = {\n${table}};\n\n} // namespace\n\nstd::span<const PageAsset> PageAssets()\n{\n    return kAssets;\n}\n\n} // namespace boardctl::serve\n")
file(WRITE "${OUTPUT}.new" "${body}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
