# Cross build for 64-bit Windows with the mingw-w64 toolchain (Debian:
# g++-mingw-w64-x86-64), e.g.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The table generator is then built and run for the build machine; the test
# suite is left out (it runs from the native build, against quillet.exe
# under wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++ REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# quillet.exe needs no DLLs beside it (libgcc, libstdc++, winpthread).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
