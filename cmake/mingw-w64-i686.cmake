# Cross build of the 32-bit Windows DLL with Debian's mingw-w64 (i686):
#
#   cmake -S . -B build-win32 --toolchain cmake/mingw-w64-i686.cmake
#   cmake --build build-win32 -j8
#
# The posix thread model of the compilers is used (GoogleTest needs
# std::mutex); the library has no threads, and every binary links its
# runtime statically, so no winpthread DLL is needed. Tests run under wine,
# which CMake calls as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(FP_MINGW_TRIPLE i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${FP_MINGW_TRIPLE}-gcc-posix ${FP_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${FP_MINGW_TRIPLE}-g++-posix ${FP_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${FP_MINGW_TRIPLE}-windres)

# Headers, libraries and CMake packages come from the mingw sysroot only, so
# that nothing of the Linux host (its GoogleTest, its C library) is taken.
set(CMAKE_FIND_ROOT_PATH /usr/${FP_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and the loader host run under 32-bit wine.
find_program(FP_WINE NAMES wine)
if(FP_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FP_WINE})
endif()
