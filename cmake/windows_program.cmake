# What Windows wants of a program besides its code: the icon Explorer and the taskbar show, the
# version information of its Properties dialog, and an application manifest (packaging/windows/).
# Names, the version and the publisher come from the top-level CMakeLists.txt.

# The icon's sizes: the small and large icons of Explorer's views at 100 % to 200 %, and the
# 256 px one of its large views and of the installer.
set(NIVO_WINDOWS_ICON_SIZES 16 24 32 48 256)
set(NIVO_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
set(NIVO_WINDOWS_ICON ${PROJECT_BINARY_DIR}/windows/${NIVO_PACKAGE_NAME}.ico)

# The .ico, rendered from the desktop icon's artwork by the program that renders the window's icon
# (rsvg-convert draws the SVG as it is meant), each size packed by ImageMagick.
find_program(NIVO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(NIVO_IMAGEMAGICK_CONVERT convert REQUIRED)
set(icon_pngs)
foreach(size IN LISTS NIVO_WINDOWS_ICON_SIZES)
    set(png ${PROJECT_BINARY_DIR}/windows/icon-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
        COMMAND ${NIVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${NIVO_ICON_SVG}
        DEPENDS ${NIVO_ICON_SVG}
        COMMENT "Rendering the Windows icon at ${size} px")
    list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${NIVO_WINDOWS_ICON}
    COMMAND ${NIVO_IMAGEMAGICK_CONVERT} ${icon_pngs} ${NIVO_WINDOWS_ICON}
    DEPENDS ${icon_pngs}
    COMMENT "Packing the Windows icon")
add_custom_target(nivo_windows_icon DEPENDS ${NIVO_WINDOWS_ICON})

# The year of the copyright notice: this version's release.
string(SUBSTRING "${NIVO_RELEASE_DATE}" 0 4 NIVO_COPYRIGHT_YEAR)
# The version as Windows writes it, four numbers.
set(NIVO_WINDOWS_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(NIVO_WINDOWS_VERSION_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

# What the installer says of the program, for ./package-windows.sh.
configure_file(${NIVO_WINDOWS_DIR}/installer-defines.nsh.in
    ${PROJECT_BINARY_DIR}/windows/installer-defines.nsh @ONLY)

# nivo_windows_program(<target> <description>): gives the program the icon, its version
# information (the description is what Task Manager and the Properties dialog call it) and the
# manifest.
function(nivo_windows_program target description)
    set(NIVO_PROGRAM ${target})
    set(NIVO_PROGRAM_DESCRIPTION ${description})
    set(dir ${PROJECT_BINARY_DIR}/windows/${target})
    set(NIVO_PROGRAM_MANIFEST ${dir}/${target}.manifest)
    configure_file(${NIVO_WINDOWS_DIR}/program.manifest.in ${NIVO_PROGRAM_MANIFEST} @ONLY)
    configure_file(${NIVO_WINDOWS_DIR}/program.rc.in ${dir}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${dir}/${target}.rc)
    # windres reads the icon and the manifest while it compiles the .rc. (Source properties
    # belong to a folder: to the target's.)
    set_source_files_properties(${dir}/${target}.rc TARGET_DIRECTORY ${target} PROPERTIES
        OBJECT_DEPENDS "${NIVO_WINDOWS_ICON};${NIVO_PROGRAM_MANIFEST}")
    add_dependencies(${target} nivo_windows_icon)
endfunction()

# nivo_windows_programs(<program>...): nivo_windows_program() for each of the programs that is
# built, with its description NIVO_WINDOWS_DESCRIPTION_<program>, and their list, one .exe a
# line, in windows/programs.txt for ./package-windows.sh.
function(nivo_windows_programs)
    set(files "")
    foreach(program IN LISTS ARGN)
        if(NOT TARGET ${program})
            continue()
        endif()
        if(NOT DEFINED NIVO_WINDOWS_DESCRIPTION_${program})
            message(FATAL_ERROR "no NIVO_WINDOWS_DESCRIPTION_${program}: what does Windows call it?")
        endif()
        nivo_windows_program(${program} "${NIVO_WINDOWS_DESCRIPTION_${program}}")
        string(APPEND files "$<TARGET_FILE:${program}>\n")
    endforeach()
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/windows/programs.txt CONTENT "${files}")
endfunction()
