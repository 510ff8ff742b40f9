# Cross build for 64-bit Windows with the Debian mingw-w64 x86_64 toolchain.
set(VELMORA_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
