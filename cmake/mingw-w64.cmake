# cmake/mingw-w64.cmake — the toolchain for the Windows build (tools/build-windows): Debian's
# mingw-w64 compilers for x86_64, the posix thread model (GCC 12's win32 one has no std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSARIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARIN_MINGW_TRIPLE}-windres)
# The C++ runtime, libgcc and winpthreads linked in: a program needs no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(ZLIB_USE_STATIC_LIBS ON)  # libz.a, not the import library of zlib1.dll

# Libraries, headers and packages come from the mingw sysroot (zlib) and the prefix the script
# builds SDL2 and libpng into; programs (the host's own tools) never do.
set(TESSARIN_WINDOWS_DEPS "$ENV{TESSARIN_WINDOWS_DEPS}" CACHE PATH
    "Where tools/build-windows installed SDL2 and libpng for mingw")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TESSARIN_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${TESSARIN_MINGW_TRIPLE} ${TESSARIN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
