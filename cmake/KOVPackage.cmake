# The packages people install, made by CPack from the install rules:
#
#   cmake --preset package && cmake --build --preset package --target package
#     build/package/libqxinstdata1_<version>_amd64.deb  (Debian: the libraries)
#     build/package/qxinstdata_<version>_amd64.deb      (Debian: kovinst)
#     build/package/qxinstdata-dev_<version>_amd64.deb  (Debian: development)
#   cmake --preset package-mingw && cmake --build --preset package-mingw --target package
#     build/package-mingw/qxinstdata-<version>-win64.zip (Windows: everything)
#
# Every install rule belongs to a component. Libraries holds what a program
# linked with them needs: the five shared libraries, the message catalogs they
# read and the folder of trusted keys. Runtime, the default, holds what an
# administrator runs: kovinst, its manual page, its completion and the
# documents (anything installed without naming a component). Development holds
# the headers, the library links and import libraries, the CMake package and
# the pkg-config file.
set(CPACK_PACKAGE_NAME qxinstdata)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QXINSTDATA developers")
set(KOV_PACKAGE_MAINTAINER "The QXINSTDATA developers <qxinstdata@packages.example>" CACHE STRING
    "The maintainer named in the packages: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${KOV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "services an installed product tree: levels, service packs")

# Programs and libraries without their symbol tables, as distributions ship them.
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENT_LIBRARIES_DISPLAY_NAME "Libraries and catalogs")
set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "kovinst, its manual page and the documents")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Headers, CMake package and pkg-config file")
# A Debian description: the synopsis line, then the extended description in
# lines of at most 80 characters.
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION "libraries to service an installed product tree
 The library that installation tools link to read an installed product
 tree's table of contents and levels, install, commit or roll back a service
 pack, remove a hot fix, check prerequisites and integrity and write install
 logs, with the four small libraries it calls and their message catalogs.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "administrator's tool for an installed product tree
 kovinst shows an installed product tree's levels and state, installs,
 commits or rolls back signed service packs, removes hot fixes and checks
 the machine's prerequisites and the integrity of the tree and its files.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "development files of the product tree libraries
 The headers, the library links, the CMake package (find_package(QXINSTDATA))
 and the pkg-config file (qxinstdata) to build programs with the QXINSTDATA
 libraries.")
set(CPACK_COMPONENT_RUNTIME_DEPENDS Libraries)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Libraries)

# What a Debian package carries beside its files, each in
# /usr/share/doc/<package>: the machine-readable copyright and the changelog,
# gzipped as the policy has it. kovinst's package also carries the documents
# and the JSON schema of its output. The changelog's newest entry must be this
# version: the project has one version, the package's.
string(TOLOWER "lib${PROJECT_NAME}${PROJECT_VERSION_MAJOR}" KOV_DEBIAN_LIBRARY_PACKAGE)
set(KOV_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/qxinstdata")
if(NOT WIN32)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^qxinstdata \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog begins with \"${newest}\", not version ${PROJECT_VERSION}")
  endif()
  find_program(KOV_GZIP gzip REQUIRED)
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
    COMMAND ${KOV_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${changelog}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
    COMMENT "Compressing the Debian changelog")
  add_custom_target(kov_debian_changelog ALL DEPENDS ${changelog})
  foreach(component_package Libraries:${KOV_DEBIAN_LIBRARY_PACKAGE} Runtime:qxinstdata
          Development:qxinstdata-dev)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${KOV_DOC_INSTALL_DIR} COMPONENT Runtime
        FILES_MATCHING PATTERN "*.md" PATTERN "*.json")

if(WIN32)
  # One zip: kovinst.exe and the DLLs (with the MinGW runtime) in bin\, the
  # catalogs in share\qxinstdata\catalogs, which the DLLs find from their own
  # folder, and the development files; README.txt says how to start.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/README-windows.txt.in
    ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT Runtime)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  # Three Debian packages. The five libraries are released together under one
  # version and one SOVERSION, and each needs the others, so they share one
  # package named after the soname of the one programs link
  # (libQXINSTDATA.so.1: libqxinstdata1). kovinst and the development package
  # depend on it at the same version; the libraries' own dependencies are
  # those dpkg-shlibdeps finds.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${KOV_DEBIAN_LIBRARY_PACKAGE})
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME qxinstdata)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME qxinstdata-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # kovinst's libraries are in the package beside it, not yet on the system.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/Libraries${CMAKE_INSTALL_FULL_LIBDIR})
  # The libraries' shlibs file; the loader's cache refreshed by dpkg's
  # ldconfig trigger, not by scripts of ours. The postinst moves the keys of
  # the folder that versions before 1.2.0 used; the postrm says, on purge,
  # that keys an administrator added are left.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
      ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
  # Before 1.2.0 the package qxinstdata held the libraries and the catalogs.
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_REPLACES "qxinstdata (<< 1.2.0)")
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_BREAKS "qxinstdata (<< 1.2.0)")
  set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
