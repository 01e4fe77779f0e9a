# The command SkarvaneConfigurator is a launcher that starts the GPU probe
# child before the toolkit is loaded, then exec's the window program (see
# Launch.h). The window program lives in a private folder; it finds the
# launcher's probe through the environment, or starts its own before main
# when it is run directly (see EarlyProbe.cpp).
set(SKARVANE_PRIVATE_DIR lib/skarvane-configurator CACHE STRING
    "Folder, under the install prefix, of the window program behind the command")
# The same path from the launcher to the window program in the build tree
# as once installed.
file(RELATIVE_PATH window_folder
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${SKARVANE_PRIVATE_DIR})
if(window_folder STREQUAL "" OR IS_ABSOLUTE "${window_folder}")
    # Both files have the command's name: one folder cannot hold both.
    message(FATAL_ERROR "SKARVANE_PRIVATE_DIR must be a folder of its own under the install prefix")
endif()

add_window_program(SkarvaneConfiguratorWindow)
# Both programs open closed standard streams first (StandardStreams.cpp).
target_sources(SkarvaneConfiguratorWindow PRIVATE ${CMAKE_CURRENT_LIST_DIR}/EarlyProbe.cpp
               ${CMAKE_CURRENT_LIST_DIR}/StandardStreams.cpp)
target_link_libraries(SkarvaneConfiguratorWindow PRIVATE gpu_probe)
set_target_properties(SkarvaneConfiguratorWindow PROPERTIES
    OUTPUT_NAME SkarvaneConfigurator
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${window_folder})

add_library(launch STATIC ${CMAKE_CURRENT_LIST_DIR}/Launch.cpp)
target_include_directories(launch PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(launch PUBLIC gpu_probe)

add_executable(SkarvaneConfigurator ${CMAKE_CURRENT_LIST_DIR}/Launcher.cpp
               ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/StandardStreams.cpp)
target_link_libraries(SkarvaneConfigurator PRIVATE launch)
target_compile_definitions(SkarvaneConfigurator PRIVATE
    SKARVANE_WINDOW_PROGRAM_FOLDER="${window_folder}")
# Building the command builds what it starts.
add_dependencies(SkarvaneConfigurator SkarvaneConfiguratorWindow)

install(TARGETS SkarvaneConfigurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS SkarvaneConfiguratorWindow RUNTIME DESTINATION ${SKARVANE_PRIVATE_DIR})
# The menu entry, icons and the rest: packaging/linux.
