# The CMake package of an installed copy: find_package(QXINSTDATA), then
# target_link_libraries(app KOV::QXINSTDATA). The targets of all five
# libraries are in one export set, so the ones QXINSTDATA needs come along.
include(CMakePackageConfigHelpers)

set(KOV_PACKAGE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QXINSTDATA)

install(EXPORT QXINSTDATATargets NAMESPACE KOV::
        DESTINATION ${KOV_PACKAGE_INSTALL_DIR} COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QXINSTDATAConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
  INSTALL_DESTINATION ${KOV_PACKAGE_INSTALL_DIR}
  PATH_VARS KOV_CATALOG_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
              ${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
        DESTINATION ${KOV_PACKAGE_INSTALL_DIR} COMPONENT Development)

# The pkg-config file, for builds without CMake:
#   c++ app.cpp $(pkg-config --cflags --libs qxinstdata)
# It gives what KOV::QXINSTDATA gives: the library, and the framework and the
# table of contents its headers use. A static build also needs the libraries
# behind them, in link order, and its headers the static define.
set(KOV_PC_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KOV_PC_TO_PREFIX
  "${CMAKE_INSTALL_PREFIX}/${KOV_PC_INSTALL_DIR}" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" KOV_PC_TO_PREFIX "${KOV_PC_TO_PREFIX}")
if(BUILD_SHARED_LIBS)
  set(libraries QXINSTDATA INVENTA BRIMCORE)
  set(KOV_PC_CFLAGS "")
else()
  set(libraries QXINSTDATA QXINSTUTIL KOVDumpConfig INVENTA BRIMCORE)
  set(KOV_PC_CFLAGS " -DQXINSTDATA_STATIC_DEFINE -DINVENTA_STATIC_DEFINE -DBRIMCORE_STATIC_DEFINE")
endif()
set(system_libraries)
if(NOT BUILD_SHARED_LIBS)
  # The system libraries they link with, as their targets name them.
  foreach(library ${libraries})
    get_target_property(links ${library} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link AND NOT TARGET "${link}" AND NOT link MATCHES "[$<>:/]")
        list(APPEND system_libraries ${link})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES system_libraries)
endif()
set(KOV_PC_LIBS "")
foreach(library ${libraries} ${system_libraries})
  string(APPEND KOV_PC_LIBS " -l${library}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qxinstdata.pc.in ${PROJECT_BINARY_DIR}/qxinstdata.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxinstdata.pc
        DESTINATION ${KOV_PC_INSTALL_DIR} COMPONENT Development)
