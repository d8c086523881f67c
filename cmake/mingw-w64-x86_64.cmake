# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix).
# The posix flavour of the compilers is the one with std::thread and friends.
# Programs built here run under Wine (Debian: wine64) through the emulator
# wrapper below, so CTest runs the tests as it does natively.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOV_MINGW_TRIPLET}-windres)

# Headers, libraries and packages come from the target's root only; build
# tools come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KOV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine with a prefix of this build's own: CI needs nothing from the home
# folder, and two build folders never share (or race on) one prefix.
set(KOV_WINE "/usr/lib/wine/wine64" CACHE FILEPATH "The Wine loader that runs the built programs")
# Through sh, so that the wrapper runs even where its execute bit was lost.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "/bin/sh;${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${KOV_WINE};${CMAKE_BINARY_DIR}/wineprefix")
