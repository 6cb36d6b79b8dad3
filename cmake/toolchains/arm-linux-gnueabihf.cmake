# Cross build for the host's platform, 32-bit ARM Linux (hard-float), with
# Debian's cross compiler and the :armhf multiarch libraries. The binaries
# run under qemu-arm, so ctest and test discovery work on an x86-64 machine:
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
#
# Packages: scripts/install-deps.sh arm.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The multiarch libraries live under / beside the build machine's own, so
# there is no separate sysroot: the library architecture above keeps the
# searches in /usr/lib/arm-linux-gnueabihf.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config would otherwise report the build machine's jsoncpp and libmodbus.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(ZARVOX_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZARVOX_QEMU_ARM})
