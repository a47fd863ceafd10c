# Builds for another CPU with Debian's cross compilers (crossbuild-essential-ARCH), against
# the target's own libraries unpacked into a sysroot by scripts/arch-sysroot.sh:
#
#     cmake -S . -B BUILD -DCMAKE_TOOLCHAIN_FILE=cmake/debian-cross.cmake \
#           -DOGGPLAY_TRIPLET=aarch64-linux-gnu -DOGGPLAY_SYSROOT=FOLDER
#
# The C and C++ runtimes are the compilers' own, in /usr/TRIPLET; everything else comes
# from FOLDER, never from this machine's folders, whose libraries and .pc files are its
# own CPU's. The tests run under qemu-user (see tests/CMakeLists.txt).
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OGGPLAY_TRIPLET OGGPLAY_SYSROOT)
if(NOT OGGPLAY_TRIPLET OR NOT IS_DIRECTORY "${OGGPLAY_SYSROOT}")
    message(FATAL_ERROR "Give OGGPLAY_TRIPLET and OGGPLAY_SYSROOT, an existing folder")
endif()

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${OGGPLAY_TRIPLET})
set(CMAKE_LIBRARY_ARCHITECTURE ${OGGPLAY_TRIPLET})
set(CMAKE_C_COMPILER ${OGGPLAY_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${OGGPLAY_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH ${OGGPLAY_SYSROOT} /usr/${OGGPLAY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The sysroot's libraries need others of it, which the linker finds only when told where.
set(libraryDirs ${OGGPLAY_SYSROOT}/usr/lib/${OGGPLAY_TRIPLET} ${OGGPLAY_SYSROOT}/lib/${OGGPLAY_TRIPLET})
list(JOIN libraryDirs : rpathLink)
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT -Wl,-rpath-link,${rpathLink})
endforeach()

set(ENV{PKG_CONFIG_LIBDIR}
    ${OGGPLAY_SYSROOT}/usr/lib/${OGGPLAY_TRIPLET}/pkgconfig:${OGGPLAY_SYSROOT}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${OGGPLAY_SYSROOT})
set(ENV{PKG_CONFIG_PATH} "")

# On armhf GCC notes wherever the passing of an argument changed in GCC 7.1, which
# matters only beside objects of older compilers: everything here is built by this one.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL arm)
    string(APPEND CMAKE_CXX_FLAGS_INIT " -Wno-psabi")
endif()
