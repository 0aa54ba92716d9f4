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

# What the Qt layers link on Windows: Qt, OpenSSL and Mosquitto's client library as
# scripts/windows/build-deps.sh leaves them (`--print-dir` prints the folder):
#   -DNIVO_WINDOWS_DEPS_DIR="$(scripts/windows/build-deps.sh --print-dir)"
# Qt's host tools (moc, rcc, uic) are this machine's, of the same version.
set(NIVO_WINDOWS_DEPS_DIR "" CACHE PATH "The Windows dependency cache (build-deps.sh --print-dir)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NIVO_WINDOWS_DEPS_DIR)
if(NIVO_WINDOWS_DEPS_DIR)
    foreach(dep qt openssl mosquitto)
        list(APPEND CMAKE_FIND_ROOT_PATH ${NIVO_WINDOWS_DEPS_DIR}/${dep})
        list(APPEND CMAKE_PREFIX_PATH ${NIVO_WINDOWS_DEPS_DIR}/${dep})
    endforeach()
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    # pkg-config (Mosquitto) reads the cache's .pc files only, never this machine's.
    set(ENV{PKG_CONFIG_LIBDIR} ${NIVO_WINDOWS_DEPS_DIR}/mosquitto/lib/pkgconfig)
endif()
