# Cross settings for building the Windows dependencies (Qt, OpenSSL, libmosquitto) with
# mingw-w64, 64-bit, POSIX threads. build-deps.sh copies this file into the dependency cache
# and builds with the copy: Qt's installed qt.toolchain.cmake loads the toolchain it was built
# with by its path, so that path has to live as long as the cache does, not in a checkout.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(nivo_mingw_triple x86_64-w64-mingw32)
# The -posix compilers: std::thread, std::mutex and Qt's threads need winpthreads; the -win32
# ones have no std::thread in GCC 12.
set(CMAKE_C_COMPILER ${nivo_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${nivo_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${nivo_mingw_triple}-windres)

# Headers and libraries come only from the mingw-w64 sysroot and the cache, never from this
# machine's /usr; programs (moc, rcc, perl) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${nivo_mingw_triple} "${CMAKE_CURRENT_LIST_DIR}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
