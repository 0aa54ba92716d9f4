# One seam per platform difference: a header, a POSIX file and a Win32 file beside it, named
# <name>_posix.cpp and <name>_win32.cpp (tests: <name>_posix_test.cpp, <name>_win32_test.cpp).
# The build takes the file of the platform it builds for and leaves out the other.

# nivo_platform_sources(<list-variable>): removes from the list the files of the other platform.
function(nivo_platform_sources var)
    if(WIN32)
        set(other posix)
    else()
        set(other win32)
    endif()
    set(kept ${${var}})
    list(FILTER kept EXCLUDE REGEX ".*_${other}(_test)?\\.(cpp|h)$")
    set(${var} ${kept} PARENT_SCOPE)
endfunction()

if(WIN32)
    # Windows 10 and later; no min/max macros, and only the core of <windows.h>, so that the
    # platform files include it without side effects on the portable code.
    add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)
    # mingw-w64's <time.h> then declares the thread-safe localtime_r and gmtime_r, as POSIX has.
    add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)
    # The C++ runtime linked into each program: an .exe runs on a Windows machine (or under Wine)
    # with no DLL beside it. Not with Qt: its DLLs use MinGW's runtime DLLs (libstdc++-6,
    # libgcc_s_seh-1, libwinpthread-1), and a process keeps one C++ runtime, theirs.
    if(NIVO_WITH_QT)
        set(nivo_static_default OFF)
    else()
        set(nivo_static_default ON)
    endif()
    option(NIVO_STATIC_RUNTIME "Link the C++ runtime statically into Windows programs"
           ${nivo_static_default})
    if(NIVO_STATIC_RUNTIME)
        add_link_options(-static)
    endif()
endif()
