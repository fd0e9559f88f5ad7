# md4c, the CommonMark parser under the Markdown reading, built from the
# pinned upstream tarball that tools/fetch-md4c.sh unpacks into a cache
# outside the tree. Its sources build with their own defaults: its warnings
# are not ours, so vs_warnings is not applied to them.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(vs_md4c_default "$ENV{XDG_CACHE_HOME}/velmora-settings/md4c-0.4.8")
else()
  set(vs_md4c_default "$ENV{HOME}/.cache/velmora-settings/md4c-0.4.8")
endif()
set(VS_MD4C_DIR "${vs_md4c_default}" CACHE PATH "Unpacked md4c 0.4.8 sources")
if(NOT EXISTS "${VS_MD4C_DIR}/.verified" OR NOT EXISTS "${VS_MD4C_DIR}/src/md4c.c")
  message(FATAL_ERROR "md4c 0.4.8 sources not found in ${VS_MD4C_DIR}: run "
                      "`bash tools/fetch-md4c.sh` (or set VS_MD4C_DIR to the folder it prints)")
endif()

# The parser is built with the fixes in cmake/md4c-patches (each says what
# it mends: inputs that took 0.4.8 quadratic time), applied at configure time
# to a copy in the build tree; the verified sources in the cache stay as
# they are, and the library's headers are read from there.
find_program(VS_PATCH patch REQUIRED)
file(GLOB vs_md4c_patches "${CMAKE_CURRENT_LIST_DIR}/md4c-patches/*.patch")
list(SORT vs_md4c_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${vs_md4c_patches} "${VS_MD4C_DIR}/src/md4c.c")
# The patched file is replaced only when it changes, so configuring again
# does not rebuild the parser.
set(vs_md4c_patched "${CMAKE_BINARY_DIR}/md4c-patched")
set(vs_md4c_work "${CMAKE_BINARY_DIR}/md4c-patching")
file(REMOVE_RECURSE "${vs_md4c_work}")
file(MAKE_DIRECTORY "${vs_md4c_work}/src")
file(COPY "${VS_MD4C_DIR}/src/md4c.c" DESTINATION "${vs_md4c_work}/src")
foreach(patch IN LISTS vs_md4c_patches)
  execute_process(COMMAND "${VS_PATCH}" -p1 --batch --silent --no-backup-if-mismatch
                          -d "${vs_md4c_work}" -i "${patch}"
                  RESULT_VARIABLE vs_patch_status OUTPUT_VARIABLE vs_patch_output
                  ERROR_VARIABLE vs_patch_output)
  if(NOT vs_patch_status EQUAL 0)
    message(FATAL_ERROR "${patch} does not apply to ${VS_MD4C_DIR}/src/md4c.c:\n${vs_patch_output}")
  endif()
endforeach()
file(MAKE_DIRECTORY "${vs_md4c_patched}/src")
file(COPY_FILE "${vs_md4c_work}/src/md4c.c" "${vs_md4c_patched}/src/md4c.c" ONLY_IF_DIFFERENT)
file(REMOVE_RECURSE "${vs_md4c_work}")
add_library(vs_md4c_parser STATIC "${vs_md4c_patched}/src/md4c.c" "${VS_MD4C_DIR}/src/entity.c")
target_compile_definitions(vs_md4c_parser PUBLIC MD4C_USE_UTF8)
target_include_directories(vs_md4c_parser SYSTEM PUBLIC "${VS_MD4C_DIR}/src")
set_target_properties(vs_md4c_parser PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)

# The HTML renderer the check uses parses through vs_md_parse_bounded
# (copycheck/markdown_page.cc), which stops a rendering that outgrows its
# limit; the library's own sources stay as they are.
add_library(vs_md4c STATIC "${VS_MD4C_DIR}/src/md4c-html.c")
target_compile_definitions(vs_md4c PRIVATE md_parse=vs_md_parse_bounded)
target_link_libraries(vs_md4c PUBLIC vs_md4c_parser)
set_target_properties(vs_md4c PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)

# The library's own renderer as a program, for the tests that compare the
# Markdown reading with the HTML check of the rendering.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(md2html EXCLUDE_FROM_ALL "${VS_MD4C_DIR}/md2html/md2html.c"
                                          "${VS_MD4C_DIR}/md2html/cmdline.c"
                                          "${VS_MD4C_DIR}/src/md4c-html.c")
  target_link_libraries(md2html PRIVATE vs_md4c_parser)
  target_compile_definitions(md2html PRIVATE MD_VERSION_MAJOR=0 MD_VERSION_MINOR=4 MD_VERSION_RELEASE=8)
endif()
