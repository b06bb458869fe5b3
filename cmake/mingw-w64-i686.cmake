# Cross-builds for 32-bit Windows with MinGW-w64 (Debian's g++-mingw-w64-i686).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The win32 thread-model compilers are used so that no libwinpthread DLL is needed at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVANI_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Prefix of the MinGW-w64 tools")
set(CMAKE_C_COMPILER ${KORVANI_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KORVANI_MINGW_PREFIX}-g++-win32)
set(CMAKE_DLLTOOL ${KORVANI_MINGW_PREFIX}-dlltool CACHE FILEPATH "dlltool for the import libraries")

# SSE2 arithmetic everywhere, host included: x87 extended precision would round differently from
# the x86_64 build, and the Linux and Windows outputs must be byte-identical.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
