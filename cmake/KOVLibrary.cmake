# kov_platform_sources(VAR DIR...)
#
# The .cpp files of the folders DIR, less the other platform's: a file whose
# name ends in Posix.cpp is built on POSIX only, one ending in Windows.cpp on
# Windows only. That is where the platform is picked; no #ifdef above it.
function(kov_platform_sources var)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND result ${files})
  endforeach()
  if(WIN32)
    list(FILTER result EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER result EXCLUDE REGEX "Windows\\.cpp$")
  endif()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# kov_add_library(NAME INCLUDE_DIR <dir> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# One library of the product: shared by default, its own export macro
# (<NAME>_EXPORT in <NAME>_export.h), an alias KOV::<NAME>, and its public
# headers in INCLUDE_DIR. Everything is installed flat into one include folder.
# The global properties KOV_LIBRARIES and KOV_PUBLIC_INCLUDE_DIRS collect the
# libraries and their public header folders (for the interface checks).
function(kov_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_DIR" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${ARG_SOURCES})
  add_library(KOV::${name} ALIAS ${name})
  # The macros keep the target's own spelling (KOVDumpConfig_EXPORT), as the
  # headers use them.
  generate_export_header(${name}
    EXPORT_MACRO_NAME ${name}_EXPORT
    NO_EXPORT_MACRO_NAME ${name}_NO_EXPORT
    STATIC_DEFINE ${name}_STATIC_DEFINE
    EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/include/${name}_export.h)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${ARG_INCLUDE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  if(NOT BUILD_SHARED_LIBS)
    target_compile_definitions(${name} PUBLIC ${name}_STATIC_DEFINE)
  endif()
  if(BUILD_SHARED_LIBS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # As on Windows, a library must link with everything it calls.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  if(ARG_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
  endif()
  if(ARG_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LIBS})
  endif()
  # The version is the project's; the major version names the interface
  # (libQXINSTDATA.so.1), raised only when the interface breaks.
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  set_property(GLOBAL APPEND PROPERTY KOV_LIBRARIES ${name})
  set_property(GLOBAL APPEND PROPERTY KOV_PUBLIC_INCLUDE_DIRS ${ARG_INCLUDE_DIR})
  if(WIN32)
    # A Windows DLL bears the library's own name (QXINSTDATA.dll); the import
    # library keeps the toolchain's form (libQXINSTDATA.dll.a).
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  file(GLOB headers ${ARG_INCLUDE_DIR}/*.h)
  install(FILES ${headers} ${PROJECT_BINARY_DIR}/include/${name}_export.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
  # What a program needs to run goes with the libraries; the link a linker
  # looks for (libX.so) and the import or static library go with the headers.
  install(TARGETS ${name} EXPORT QXINSTDATATargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Libraries
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Libraries
                  NAMELINK_COMPONENT Development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
endfunction()

# kov_target_path(VAR PATH): PATH as the built programs see it. In a cross
# build for Windows run under Wine, /a/b is Z:\a\b; otherwise PATH itself.
function(kov_target_path var path)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
