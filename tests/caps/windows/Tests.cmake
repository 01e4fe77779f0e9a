# The real DXGI and Direct3D 11 backend, run under Wine.
add_executable(windows_backend_tests ${CMAKE_CURRENT_LIST_DIR}/BackendTest.cpp)
target_link_libraries(windows_backend_tests PRIVATE caps GTest::gtest_main)
add_gtests(windows_backend_tests PROPERTIES LABELS caps)
