# What `cmake --install` puts where, and the packages CPack builds from it:
# a .deb from the POSIX build, a .zip from the Windows build, each with a
# `<package>.sha256` file beside it. `cpack --config <build>/CPackConfig.cmake`
# writes them to <build>/packages.

set(VS_PACKAGE_NAME "velmora-settings")
set(VS_DOC_DIR "share/doc/${VS_PACKAGE_NAME}")
set(VS_MAINTAINER "Velmora Settings maintainers <maintainers@users.noreply.c-seed-d332567a.example>"
    CACHE STRING "Maintainer named in the Debian package")

install(TARGETS velmora-settings RUNTIME DESTINATION bin COMPONENT program)
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION "${VS_DOC_DIR}" COMPONENT program)

set(CPACK_PACKAGE_NAME "${VS_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Velmora Settings maintainers")
set(CPACK_PACKAGE_CONTACT "${VS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local preferences service for AI coding agents")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/packages")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_COMPONENTS_ALL program)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${VS_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64")
else()
  # Files only the .deb holds (`cmake --install` leaves them out): Debian's
  # documentation folder also holds the copyright file and the changelog,
  # gzip-compressed without a name or time stamp (`gzip -9n`) so the bytes do
  # not depend on when it was built. The package's program is the build's
  # dynamically linked twin (velmora-settings-deb), which dpkg-shlibdeps reads.
  file(STRINGS "${CMAKE_SOURCE_DIR}/packaging/changelog" vs_changelog_top LIMIT_COUNT 1)
  if(NOT vs_changelog_top MATCHES "^${VS_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog must start with an entry for ${PROJECT_VERSION}: ${vs_changelog_top}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/packaging/changelog")
  set(vs_changelog_gz "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
  execute_process(COMMAND gzip -9 -n -c
                  INPUT_FILE "${CMAKE_SOURCE_DIR}/packaging/changelog"
                  OUTPUT_FILE "${vs_changelog_gz}"
                  RESULT_VARIABLE vs_gzip_status)
  if(NOT vs_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress packaging/changelog: ${vs_gzip_status}")
  endif()
  if(TARGET velmora-settings-deb)
    install(TARGETS velmora-settings-deb RUNTIME DESTINATION bin COMPONENT debian EXCLUDE_FROM_ALL)
  endif()
  install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/packaging/copyright"
                "${vs_changelog_gz}"
          DESTINATION "${VS_DOC_DIR}" COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_COMPONENTS_ALL debian)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "One executable keeps a user's writing and website-copy preferences in one\n"
      "JSON file, globally and per project folder. It serves them to agent hosts as\n"
      "a Model Context Protocol tool server on standard input and output, checks\n"
      "built HTML against them as a release gate, keeps a marked section of a\n"
      "project's AGENTS.md in step with them, and registers itself with the agent\n"
      "hosts found on the machine.")
endif()

include(CPack)
