# Boost.PropertyTree is header-only. A cross build must not put the host's
# /usr/include on its path (its C library headers would shadow the
# target's), so it sees the host's Boost through a folder of its own.
if(CMAKE_CROSSCOMPILING)
    set(SKARVANE_BOOST_HOST_INCLUDE /usr/include/boost CACHE PATH "Host Boost headers")
    set(boost_view ${CMAKE_BINARY_DIR}/boost-headers)
    file(MAKE_DIRECTORY ${boost_view})
    file(CREATE_LINK ${SKARVANE_BOOST_HOST_INCLUDE} ${boost_view}/boost SYMBOLIC)
    add_library(boost_headers INTERFACE)
    target_include_directories(boost_headers SYSTEM INTERFACE ${boost_view})
else()
    find_package(Boost 1.74 REQUIRED)
    add_library(boost_headers INTERFACE)
    target_link_libraries(boost_headers INTERFACE Boost::boost)
endif()

find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(wx INTERFACE)
target_include_directories(wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(wx INTERFACE ${wxWidgets_LIBRARIES})

if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr)
    pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
endif()
