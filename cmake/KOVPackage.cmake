# The packages people install, made by CPack from the install rules:
#
#   cmake --preset package && cmake --build --preset package --target package
#     build/package/qxinstdata_<version>_amd64.deb      (Debian: the runtime)
#     build/package/qxinstdata-dev_<version>_amd64.deb  (Debian: development)
#   cmake --preset package-mingw && cmake --build --preset package-mingw --target package
#     build/package-mingw/qxinstdata-<version>-win64.zip (Windows: everything)
#
# Every install rule belongs to a component. Runtime, the default, holds what
# an administrator runs: the libraries, kovinst, the catalogs, and anything
# else installed without naming a component (a manual page, a shell
# completion: their install() line is all they need). Development holds the
# headers, the library links and import libraries, the CMake package and the
# pkg-config file.
set(CPACK_PACKAGE_NAME qxinstdata)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QXINSTDATA developers")
set(KOV_PACKAGE_CONTACT "The QXINSTDATA developers" CACHE STRING
    "The maintainer named in the packages")
set(CPACK_PACKAGE_CONTACT "${KOV_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Reads and services an installed product tree: levels, service packs, hot fixes, checks")

# Programs and libraries without their symbol tables, as distributions ship them.
set(CPACK_STRIP_FILES ON)

set(CPACK_COMPONENT_RUNTIME_DISPLAY_NAME "Libraries, kovinst and catalogs")
set(CPACK_COMPONENT_DEVELOPMENT_DISPLAY_NAME "Headers, CMake package and pkg-config file")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "The library that installation tools link to read an installed product tree's table of contents and levels, commit or roll back a pending service pack, remove a hot fix, check prerequisites and integrity and write install logs; kovinst, the administrator's command line over it; and the message catalogs.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "The headers, the library links, the CMake package (find_package(QXINSTDATA)) and the pkg-config file (qxinstdata) to build programs with the QXINSTDATA libraries.")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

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
  # Two Debian packages; the development one depends on the runtime of the
  # same version, and the runtime's dependencies are the libraries that
  # dpkg-shlibdeps finds its programs and libraries need.
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME qxinstdata)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION admin)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME qxinstdata-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The libraries' shlibs file, and the ldconfig trigger on install and removal.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The ldconfig calls of our own, left out where dpkg installs into another
  # root: such a root (a scratch folder, an image being built) has no loader
  # cache of this system's to refresh.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
