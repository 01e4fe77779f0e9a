# The Linux backend. Its plumbing needs nothing (label caps); a RandR test
# starts an Xvfb of its own (label x11); the RandR tests on Xorg with the
# dummy driver (label xorg) change its outputs for a while, so nothing else
# using that server runs beside them; the EGL tests need Mesa's software
# renderer (label egl).
# One label per test: discovered tests cannot carry a list of them.
set(linux_tests ${CMAKE_CURRENT_LIST_DIR})

# The Wayland tests run their own compositor in a thread, scripted.
pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)

add_executable(caps_linux_tests
    ${linux_tests}/EglStringsTest.cpp
    ${linux_tests}/GpuReportTest.cpp
    ${linux_tests}/ProbeProcessTest.cpp
    ${linux_tests}/ProbeWithoutWaitingTest.cpp
    ${linux_tests}/RandrTest.cpp
    ${linux_tests}/ScriptedCompositor.cpp
    ${linux_tests}/WaylandModesTest.cpp
)
target_link_libraries(caps_linux_tests PRIVATE test_support GTest::gtest_main
                      PkgConfig::WAYLAND_CLIENT PkgConfig::WAYLAND_SERVER)
add_gtests(caps_linux_tests PROPERTIES LABELS caps)

add_executable(caps_x11_tests ${linux_tests}/RandrXvfbTest.cpp)
target_link_libraries(caps_x11_tests PRIVATE test_support GTest::gtest_main)
add_gtests(caps_x11_tests PROPERTIES LABELS x11)

add_executable(caps_xorg_tests ${linux_tests}/RandrXorgTest.cpp)
target_link_libraries(caps_xorg_tests PRIVATE test_support PkgConfig::X11 GTest::gtest_main)
add_gtests(caps_xorg_tests PROPERTIES LABELS xorg RESOURCE_LOCK xorg-dummy)

add_executable(caps_egl_tests ${linux_tests}/EglDevicesTest.cpp)
target_link_libraries(caps_egl_tests PRIVATE test_support GTest::gtest_main)
add_gtests(caps_egl_tests PROPERTIES LABELS egl)
