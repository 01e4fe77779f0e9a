# The real DXGI and Direct3D 11 backend, run under Wine.
add_executable(windows_backend_tests ${CMAKE_CURRENT_LIST_DIR}/BackendTest.cpp)
target_link_libraries(windows_backend_tests PRIVATE caps GTest::gtest_main)
gtest_discover_tests(windows_backend_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS caps)
