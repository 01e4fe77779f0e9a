# The menu entry, icons, AppStream metadata, manual page, copyright file
# and changelog, and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
set(package skarvane-configurator)
set(here ${CMAKE_CURRENT_LIST_DIR})

# A configurator started in the home folder writes a file the engine never
# reads, so the menu shows the entry only when the engine's folder is known.
# Hidden, the entry still gives docks and window lists the program's name,
# icon and window class.
set(SKARVANE_ENGINE_DIR "" CACHE PATH
    "The engine's folder, where the menu entry starts the configurator; empty: no menu entry")
set(SKARVANE_PACKAGE_MAINTAINER "The Skarvane developers <developers@skarvane.org>"
    CACHE STRING "Maintainer field of the Debian package")
# The window's class as the toolkit names it: the command's file name with
# only its first letter in capitals.
set(SKARVANE_WM_CLASS Skarvaneconfigurator)

if(SKARVANE_ENGINE_DIR)
    if(NOT IS_ABSOLUTE "${SKARVANE_ENGINE_DIR}")
        message(FATAL_ERROR "SKARVANE_ENGINE_DIR must be an absolute path")
    endif()
    set(SKARVANE_ENTRY_FOLDER "Path=${SKARVANE_ENGINE_DIR}")
else()
    message(STATUS "SKARVANE_ENGINE_DIR is not set: the menu will not show the configurator")
    set(SKARVANE_ENTRY_FOLDER "NoDisplay=true")
endif()
configure_file(${here}/${package}.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/${package}.desktop @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${here}/org.skarvane.configurator.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 16 24 32 48 72 96 128)
    install(FILES ${PROJECT_SOURCE_DIR}/res/artwork/settings-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${package}.png)
endforeach()

# Compressed as Debian wants them: best compression, no name or time stamp.
set(compressed)
foreach(file SkarvaneConfigurator.6 changelog)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz
        COMMAND gzip -9nc ${here}/${file} > ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz
        DEPENDS ${here}/${file} VERBATIM)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SkarvaneConfigurator.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${here}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package})
set(CPACK_PACKAGE_CONTACT ${SKARVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION
    "The small program a player or tester starts before the Skarvane engine to
choose its screen mode, anti-aliasing, vertical sync, view distance, mouse
sensitivity and anisotropic filtering. It offers only the display modes and
multisample modes the machine supports, and saves the choice to the
engine's settings file in the folder it is started in.")
# A package for a known engine folder has a file name of its own, so the
# generic package beside it is not replaced: the folder is a suffix,
# skarvane-configurator_1.0_amd64+opt-skarvane-engine.deb.
if(SKARVANE_ENGINE_DIR)
    execute_process(COMMAND dpkg --print-architecture
                    OUTPUT_VARIABLE architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE "^/+|/+$" "" folder_suffix "${SKARVANE_ENGINE_DIR}")
    string(REGEX REPLACE "[^A-Za-z0-9.+-]+" "-" folder_suffix "${folder_suffix}")
    set(CPACK_DEBIAN_FILE_NAME
        "${package}_${PROJECT_VERSION}_${architecture}+${folder_suffix}.deb")
else()
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The GPU check loads libEGL at run time, so no library dependency names
# it: without EGL's dispatcher, Mesa's EGL vendor library and Mesa's
# drivers (swrast_dri.so and the hardware ones: libgl1-mesa-dri, the same
# names on Debian 12 and 13) it finds no GPU and the anti-aliasing list
# stays empty. Recommended, not required: a vendor driver brings a libEGL
# of its own.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl1, libegl-mesa0, libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
