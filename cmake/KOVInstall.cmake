# The CMake package of an installed copy: find_package(QXINSTDATA), then
# target_link_libraries(app KOV::QXINSTDATA). The targets of all five
# libraries are in one export set, so the ones QXINSTDATA needs come along.
include(CMakePackageConfigHelpers)

set(KOV_PACKAGE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QXINSTDATA)

install(EXPORT QXINSTDATATargets NAMESPACE KOV::
        DESTINATION ${KOV_PACKAGE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QXINSTDATAConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
  INSTALL_DESTINATION ${KOV_PACKAGE_INSTALL_DIR}
  PATH_VARS KOV_CATALOG_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
              ${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
        DESTINATION ${KOV_PACKAGE_INSTALL_DIR})
