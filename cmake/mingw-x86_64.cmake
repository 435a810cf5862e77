# The 64-bit build of the Windows program, for machines where 32-bit wine cannot be
# installed. Same as the 32-bit toolchain otherwise.
set(HOVER_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake)
