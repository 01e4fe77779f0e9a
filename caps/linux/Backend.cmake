# Linux answers from RandR for display modes and from EGL devices, asked in
# a child process, for multisampling. GL is reached through EGL alone.
target_sources(caps PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EglProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GpuProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GpuReport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LinuxPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbeProcess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RandrDisplayModes.cpp
)
target_link_libraries(caps PRIVATE PkgConfig::X11 PkgConfig::EGL)
