# The Windows installer, for fleets that deploy MSI packages:
#
#   cmake --preset package-mingw && cmake --build --preset package-mingw --target msi
#     build/package-mingw/qxinstdata-<version>-x64.msi
#
# Made with Debian's wixl and msitools from cmake/windows/qxinstdata.wxs over
# a stripped install of the Libraries and Runtime components.
if(NOT WIN32 OR NOT TARGET kovinst)
  return()
endif()
find_program(KOV_WIXL wixl)
find_program(KOV_MSIBUILD msibuild)
find_program(KOV_MSIINFO msiinfo)
if(NOT KOV_WIXL OR NOT KOV_MSIBUILD OR NOT KOV_MSIINFO)
  message(STATUS "No wixl, msibuild and msiinfo (Debian: wixl, msitools): no msi target")
  return()
endif()
set(stage ${PROJECT_BINARY_DIR}/msi-stage)
set(KOV_MSI ${PROJECT_BINARY_DIR}/qxinstdata-${PROJECT_VERSION}-x64.msi)
add_custom_target(msi
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --strip
          --component Libraries
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --prefix ${stage} --strip
          --component Runtime
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/windows/make-msi.sh ${stage} ${PROJECT_VERSION} ${KOV_MSI}
  COMMENT "Writing ${KOV_MSI}"
  VERBATIM)
add_dependencies(msi kovinst)
