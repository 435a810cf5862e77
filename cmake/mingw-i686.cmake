# Cross build of the native 32-bit Windows program with Debian's mingw-w64 (posix thread
# model: the win32 one has no std::mutex, which GoogleTest needs).
#
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
#
# cmake/mingw-x86_64.cmake sets HOVER_MINGW_ARCH and reads this file for the 64-bit one.
if(NOT DEFINED HOVER_MINGW_ARCH)
  set(HOVER_MINGW_ARCH i686)
endif()
set(triple ${HOVER_MINGW_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${HOVER_MINGW_ARCH})
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable carries its C++ runtime, so that it needs only the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The build runs its own generators (the pictures, the embedded resources) and CTest runs
# the tests: both through wine, by a wrapper that keeps wine's helper processes from
# holding the caller's output open.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/win32/wine-run.sh)
