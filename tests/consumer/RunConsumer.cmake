# Installs a build into a fresh prefix, builds the consumer project against the
# installed package and runs it. Run by CTest:
#
#   cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DGENERATOR=<generator>
#         [-DMAKE_PROGRAM=...] [-DBUILD_TYPE=...] [-DCXX_COMPILER=...]
#         [-DCXX_FLAGS=...] [-DTOOLCHAIN_FILE=...] [-DEMULATOR=a|b|c]
#         -P RunConsumer.cmake
#
# EMULATOR (its parts separated by '|') runs the consumer in a cross build;
# the catalog folder is then handed to it as Wine sees it (Z:\...).
cmake_minimum_required(VERSION 3.21)

foreach(required BUILD_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RunConsumer.cmake: ${required} is not set")
  endif()
endforeach()

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "consumer: ${step} failed (${result})")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

run("install" ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

# <package>_DIR is taken as it is, also where a toolchain confines the
# search to the target's root.
set(configure ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}" -B "${build}" -G "${GENERATOR}"
    "-DQXINSTDATA_DIR=${prefix}/lib/cmake/QXINSTDATA")
foreach(pass MAKE_PROGRAM BUILD_TYPE CXX_COMPILER CXX_FLAGS TOOLCHAIN_FILE)
  if(DEFINED ${pass} AND NOT "${${pass}}" STREQUAL "")
    list(APPEND configure "-DCMAKE_${pass}=${${pass}}")
  endif()
endforeach()
run("configure" ${configure})
run("build" ${CMAKE_COMMAND} --build "${build}")

set(program)
foreach(candidate "${build}/consumer" "${build}/consumer.exe")
  if(EXISTS "${candidate}")
    set(program "${candidate}")
  endif()
endforeach()
if(NOT program)
  message(FATAL_ERROR "consumer: no program was built in ${build}")
endif()

set(catalogs "${prefix}/share/qxinstdata/catalogs")
set(launcher)
set(search)
if(DEFINED EMULATOR AND NOT "${EMULATOR}" STREQUAL "")
  string(REPLACE "|" ";" launcher "${EMULATOR}")
  string(REPLACE "/" "\\" catalogs "Z:${catalogs}")
  # The MinGW runtime DLLs were installed in the prefix's bin folder.
  string(REPLACE "/" "\\" bin "Z:${prefix}/bin")
  set(search "WINEPATH=${bin}")
endif()
run("run" ${CMAKE_COMMAND} -E env "KOVMsgCatalogPath=${catalogs}" KOVLanguage=fr ${search}
    ${launcher} ${program})
