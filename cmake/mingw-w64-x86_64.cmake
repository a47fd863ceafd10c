# Builds for 64-bit Windows with Debian's mingw-w64 cross compilers: those on POSIX
# threads, since the libstdc++ of the win32 ones has no std::thread or std::mutex.
#
#     cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#           -DCMAKE_PREFIX_PATH=FOLDER
#
# The libraries come from FOLDER (its include, lib and lib/pkgconfig) and from the
# compilers' own folder, never from this machine's: its OpenAL and its .pc files are
# Linux ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingwTarget x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingwTarget}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingwTarget}-g++-posix)
set(CMAKE_RC_COMPILER ${mingwTarget}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingwTarget} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# FindPkgConfig adds each CMAKE_PREFIX_PATH folder to PKG_CONFIG_PATH itself; this
# takes the place of pkg-config's own search path, which is this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${mingwTarget}/lib/pkgconfig)
