# Cross-compiling for 64-bit Windows with Debian's mingw-w64, POSIX-thread flavour (so that
# std::thread, std::mutex and std::condition_variable work):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DNIVO_WITH_QT=OFF
# Test programs run under Wine: ctest (and gtest's test discovery, at test time) start them
# through CMAKE_CROSSCOMPILING_EMULATOR. Libraries and packages built for Windows elsewhere (Qt)
# are found by adding their prefix to CMAKE_FIND_ROOT_PATH or CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NIVO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NIVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NIVO_MINGW_TRIPLET}-windres)

# Headers and libraries of the target only; programs (code generators, Qt's host tools) of this
# machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${NIVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine's 64-bit loader runs the programs. It needs an X display even for console programs, and
# WINEPREFIX chosen by the caller (test.sh's windows stage makes one per run).
set(NIVO_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader for 64-bit programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${NIVO_WINE_LOADER})
