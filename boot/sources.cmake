# The boot scripts and the library, in the order start-up runs them. Each
# file's text is embedded in the executable; a file added here must keep the
# definition order of the start-up sequence.
set(ZEF_BOOT_SOURCES
  boot/natives.zef
  boot/standard.zef
  boot/typesets.zef
  boot/colours.zef
  library/base.zef
  library/types.zef
  library/series.zef
  library/load-save.zef
  library/scripts.zef
  library/files.zef
  library/thru.zef
  library/misc.zef
  library/aliases.zef
  boot/system.zef
  boot/operators.zef
  boot/codecs.zef
  library/reactivity.zef
  library/schemes.zef
  library/preprocessor.zef
  library/tools.zef
  library/start-up.zef
  library/json.zef
  library/csv.zef
  # The GUI framework, after the CSV context (whose end registers event!)
  # and before the WebP codec: the View utilities, the rich-text dialect,
  # the face model, system/view, the terminal backend's helpers and its
  # platform context, the draw function, the View user API, VID with the
  # global event functions, and the colour requester built with VID.
  gui/utilities.zef
  gui/rich-text.zef
  gui/faces.zef
  gui/view.zef
  gui/tui-helpers.zef
  gui/platform.zef
  gui/draw.zef
  gui/view-api.zef
  gui/vid.zef
  gui/vid-events.zef
  gui/request-color.zef
  boot/webp.zef
  console/start.zef
  console/completion.zef
  console/input.zef
  console/help.zef
  console/engine.zef
  console/shell.zef
  console/settings.zef
)

set(ZEF_BOOT_SOURCES_CPP ${CMAKE_BINARY_DIR}/generated/boot_sources.cpp)
list(TRANSFORM ZEF_BOOT_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE ZEF_BOOT_SOURCE_PATHS)
add_custom_command(
  OUTPUT ${ZEF_BOOT_SOURCES_CPP}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DOUT=${ZEF_BOOT_SOURCES_CPP}
          "-DFILES=${ZEF_BOOT_SOURCES}" -P ${CMAKE_SOURCE_DIR}/tools/embed_sources.cmake
  DEPENDS ${ZEF_BOOT_SOURCE_PATHS} ${CMAKE_SOURCE_DIR}/tools/embed_sources.cmake
  COMMENT "Embedding the boot scripts and the library"
  VERBATIM)
target_sources(zefcore PRIVATE ${ZEF_BOOT_SOURCES_CPP})

# What the build records of itself for system/build: the source branch,
# tag, commit and its date, taken when the tree is configured.
function(zef_git out)
  execute_process(COMMAND git ${ARGN} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE failed)
  if(failed)
    set(value "")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
zef_git(ZEF_GIT_BRANCH rev-parse --abbrev-ref HEAD)
zef_git(ZEF_GIT_COMMIT rev-parse HEAD)
zef_git(ZEF_GIT_SECONDS log -1 --format=%ct)
zef_git(ZEF_GIT_MESSAGE log -1 --format=%s)
zef_git(ZEF_GIT_TAG describe --tags --abbrev=0)
if(ZEF_GIT_TAG STREQUAL "")
  set(ZEF_GIT_TAG "v${PROJECT_VERSION}")
  zef_git(ZEF_GIT_AHEAD rev-list --count HEAD)
else()
  zef_git(ZEF_GIT_AHEAD rev-list --count ${ZEF_GIT_TAG}..HEAD)
endif()
foreach(var ZEF_GIT_SECONDS ZEF_GIT_AHEAD)
  if(${var} STREQUAL "")
    set(${var} 0)
  endif()
endforeach()
string(TIMESTAMP ZEF_BUILD_SECONDS "%s" UTC)
string(REPLACE "\\" "\\\\" ZEF_GIT_MESSAGE "${ZEF_GIT_MESSAGE}")
string(REPLACE "\"" "\\\"" ZEF_GIT_MESSAGE "${ZEF_GIT_MESSAGE}")
set(ZEF_BUILD_BASENAME "${CMAKE_BINARY_DIR}/zef")
# The page that `about/debug` points to when the build has no git record.
set(ZEF_DOWNLOAD_PAGE "https://zef-lang.org/download/" CACHE STRING "Where current builds are offered")
configure_file(${CMAKE_SOURCE_DIR}/boot/build_info.cpp.in ${CMAKE_BINARY_DIR}/generated/build_info.cpp @ONLY)
target_sources(zefcore PRIVATE ${CMAKE_BINARY_DIR}/generated/build_info.cpp)
