# Cross build for 32-bit Windows (the product) with the Debian mingw-w64 i686 toolchain.
set(VELMORA_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
