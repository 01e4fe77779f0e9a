# Linux answers from RandR for display modes (from the Wayland compositor
# where no X display answers) and from EGL devices, asked in a child
# process, for multisampling. GL is reached through EGL alone.
#
# The probe child and its hand-over form a library of their own that links
# no toolkit and no X, so the program's launcher can start the child before
# anything else is loaded.
add_library(gpu_probe STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ChildProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EglProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GpuProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GpuReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbeHandover.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbeProcess.cpp
)
target_include_directories(gpu_probe PUBLIC ${PROJECT_SOURCE_DIR})
# libEGL's headers only: the child loads the library itself (EglProbe.cpp).
target_include_directories(gpu_probe PRIVATE
                           $<TARGET_PROPERTY:PkgConfig::EGL,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(gpu_probe PRIVATE ${CMAKE_DL_LIBS})

target_sources(caps PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LinuxPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RandrDisplayModes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ToolkitDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaylandDisplayModes.cpp
)
target_link_libraries(caps PUBLIC gpu_probe
                      PRIVATE PkgConfig::X11 PkgConfig::WAYLAND_CLIENT PkgConfig::GTK3)
