# Writes a C++ source that holds the boot scripts and the library as text,
# in the order given, so that the executable carries them and start-up can
# load them without touching the file system.
#
#   cmake -DROOT=<source dir> -DOUT=<file.cpp> -DFILES="a.zef;b.zef" -P embed_sources.cmake
#
# Each text becomes one raw string literal; a text holding the literal's
# closing delimiter is refused rather than cut.

set(delimiter "zef_source")
set(body "")
set(count 0)
foreach(file ${FILES})
  file(READ "${ROOT}/${file}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the embedding delimiter )${delimiter}\"")
  endif()
  string(APPEND body "    {\"${file}\", std::string_view(R\"${delimiter}(${text})${delimiter}\")},\n")
  math(EXPR count "${count} + 1")
endforeach()

set(content "// Generated from the boot scripts and the library by tools/embed_sources.cmake.
#include \"boot/sources.h\"

namespace zef::boot {

const source SOURCES[] = {
${body}};
const uint32_t SOURCE_COUNT = ${count};

}  // namespace zef::boot
")

# Rewriting an unchanged file would rebuild everything that depends on it.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${content}")
