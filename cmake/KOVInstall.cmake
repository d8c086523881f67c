include(CMakePackageConfigHelpers)

install(EXPORT QXINSTDATATargets NAMESPACE KOV::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QXINSTDATA)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QXINSTDATAConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QXINSTDATA)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QXINSTDATAConfig.cmake
              ${PROJECT_BINARY_DIR}/QXINSTDATAConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QXINSTDATA)
