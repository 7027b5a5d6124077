# Cross-compiling the Windows binaries with Debian's MinGW-w64 (posix threading model, for
# std::thread and std::mutex). Used by scripts/build_windows.sh; the libraries cross-built there
# (libarchive and its filters, googletest) are found under QARO_WIN_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QARO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QARO_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QARO_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QARO_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QARO_MINGW_TRIPLET})
if(DEFINED ENV{QARO_WIN_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{QARO_WIN_PREFIX})
endif()
if(QARO_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QARO_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the programs run from a CD with no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under wine on the build machine, through a runner that tells a failed test
# from wine's loader failing at exit after a passed one.
find_program(QARO_WINE wine)
if(QARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_test_runner.sh)
endif()
