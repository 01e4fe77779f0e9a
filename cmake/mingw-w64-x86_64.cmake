# Cross toolchain for 64-bit Windows with Debian's mingw-w64.
#
#   cmake -S . -B build-win \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DCMAKE_FIND_ROOT_PATH="$WX_PREFIX" \
#     -DwxWidgets_CONFIG_EXECUTABLE="$WX_PREFIX/bin/wx-config"
#
# with WX_PREFIX from scripts/build-wx-windows.sh.  Prefixes given in
# CMAKE_FIND_ROOT_PATH are searched before the mingw-w64 sysroot.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triplet x86_64-w64-mingw32)

# The posix thread model has std::thread; gcc 12's win32 model does not.
# scripts/build-wx-windows.sh picks the same variant for wxWidgets.
find_program(_mingw_gxx_posix NAMES ${_mingw_triplet}-g++-posix NO_CMAKE_FIND_ROOT_PATH)
if(_mingw_gxx_posix)
  set(_mingw_variant "-posix")
else()
  set(_mingw_variant "")
endif()

set(CMAKE_C_COMPILER   ${_mingw_triplet}-gcc${_mingw_variant})
set(CMAKE_CXX_COMPILER ${_mingw_triplet}-g++${_mingw_variant})
set(CMAKE_RC_COMPILER  ${_mingw_triplet}-windres)
# The -posix suffix hides the triplet prefix from CMake's tool guessing, and
# the host's ar and ranlib do not know PE objects.
set(CMAKE_AR     ${_mingw_triplet}-ar     CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_NM     ${_mingw_triplet}-nm     CACHE FILEPATH "")
set(CMAKE_STRIP  ${_mingw_triplet}-strip  CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${_mingw_triplet}-objdump CACHE FILEPATH "")

# Keep the caller's roots (the wx prefix) and add the mingw-w64 sysroot.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw_triplet})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A fully static link: libgcc, libstdc++, winpthread and zlib end up in the
# .exe, which then needs only Windows' own DLLs.  -static also makes -lz pick
# libz.a over the libz.dll.a import library.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
