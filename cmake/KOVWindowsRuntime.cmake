# The MinGW-w64 runtime DLLs that every program and library of a MinGW build
# needs at run time. They are copied beside the built programs (so the tests
# and examples start under Wine without a WINEPATH) and installed with the
# libraries (so an installed copy runs on a machine without MinGW).
if(NOT MINGW)
  return()
endif()

set(KOV_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The compiler echoes the bare name when it does not know the file.
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found by ${CMAKE_CXX_COMPILER}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND KOV_MINGW_RUNTIME_DLLS "${path}")
endforeach()

file(COPY ${KOV_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
install(FILES ${KOV_MINGW_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Libraries)
# A stripped install (cmake --install --strip, and the packages) strips these
# copies too: most of their size is debug information the user has no use for.
set(KOV_MINGW_RUNTIME_NAMES)
foreach(dll ${KOV_MINGW_RUNTIME_DLLS})
  get_filename_component(name "${dll}" NAME)
  list(APPEND KOV_MINGW_RUNTIME_NAMES "${name}")
endforeach()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(dll ${KOV_MINGW_RUNTIME_NAMES})
      set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${dll}\")
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\${installed}\" RESULT_VARIABLE stripped)
      if(NOT stripped EQUAL 0)
        message(FATAL_ERROR \"Cannot strip \${installed}\")
      endif()
    endforeach()
  endif()")
