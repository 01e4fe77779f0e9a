# DXGI and Direct3D 11, on a hidden window of the program's own.
target_sources(caps PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/WindowsPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProbeWindow.cpp
)
target_link_libraries(caps PRIVATE dxgi d3d11)
